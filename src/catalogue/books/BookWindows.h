#pragma once

// The title and copy windows under FunKey 11: the book list (start parameter "Add") and
// the copy list as the variant "CopyList".
void RegisterBookWindows();
