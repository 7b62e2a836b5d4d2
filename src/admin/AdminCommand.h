#pragma once

#include <QStringList>
#include <QTextStream>

// One sub-command of velmora-admin. run() gets the arguments after the command name and
// returns the process exit status; it writes results to out and diagnostics to err.
// The shared machinery answers `--help` and takes `--config <文件夹>` off the arguments
// before run() sees them, the same for every command.
struct AdminCommand
{
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args, QTextStream& out, QTextStream& err);
    // What `--help` prints; without it "用法: velmora-admin " and the usage line.
    const char* help = nullptr;
};

// Every command, in the order of the help text.
const QList<AdminCommand>& adminCommands();

int runAdmin(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The folder of Config.ini for the running command: `--config <文件夹>` when given, else
// where the program looks (VELMORA_CONFIG_DIR, else the program folder).
QString AdminConfigFolder();
