#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

// The 确定/取消 pair of the program's dialogs: Enter presses 确定, which accepts the dialog.
QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
