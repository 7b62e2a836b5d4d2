#pragma once

// Registers the reader list (21) and the category window (22) with the function registry.
void RegisterReadersWindows();
