/*
 * Declares the entry points of every velmora-admin sub-command and the longer help texts some of
 * them expose. Each run function receives the arguments after the command name, with --help and
 * --config already handled by runCommand, and returns the exit status. AdminCommand.cpp pairs each
 * function with its name, its usage line and, where there is one, a help text from the extern list
 * below.
 */
#pragma once

#include <QStringList>
#include <QTextStream>

// The sub-commands of velmora-admin; each is listed in AdminCommand.cpp.

int runInitDb(const QStringList& args, QTextStream& out, QTextStream& err);
int runSetDb(const QStringList& args, QTextStream& out, QTextStream& err);
int runUpgradeDb(const QStringList& args, QTextStream& out, QTextStream& err);
int runDemoData(const QStringList& args, QTextStream& out, QTextStream& err);
int runInputCode(const QStringList& args, QTextStream& out, QTextStream& err);
int runPrice(const QStringList& args, QTextStream& out, QTextStream& err);
int runMarc(const QStringList& args, QTextStream& out, QTextStream& err);
int runHtml(const QStringList& args, QTextStream& out, QTextStream& err);
int runExport(const QStringList& args, QTextStream& out, QTextStream& err);
// lend, return and renew share CirculationUsage as their help text.
int runLend(const QStringList& args, QTextStream& out, QTextStream& err);
int runReturn(const QStringList& args, QTextStream& out, QTextStream& err);
int runRenew(const QStringList& args, QTextStream& out, QTextStream& err);
int runLookup(const QStringList& args, QTextStream& out, QTextStream& err);
// Dispatches on next or missing as its first argument.
int runBarcode(const QStringList& args, QTextStream& out, QTextStream& err);
int runPrint(const QStringList& args, QTextStream& out, QTextStream& err);
int runImport(const QStringList& args, QTextStream& out, QTextStream& err);
int runDuplicates(const QStringList& args, QTextStream& out, QTextStream& err);
int runMerge(const QStringList& args, QTextStream& out, QTextStream& err);
int runGenerate(const QStringList& args, QTextStream& out, QTextStream& err);
int runUser(const QStringList& args, QTextStream& out, QTextStream& err);
int runSyncReaders(const QStringList& args, QTextStream& out, QTextStream& err);
int runCardStore(const QStringList& args, QTextStream& out, QTextStream& err);
// Reads one card through the reader settings in the config folder.
int runCard(const QStringList& args, QTextStream& out, QTextStream& err);
int runFind(const QStringList& args, QTextStream& out, QTextStream& err);

// The longer --help texts of the commands that have one.
extern const char* const CirculationUsage;
// Each text is defined in its command's source file, for example BarcodeUsage and CardUsage. A
// command without one falls back to "用法: velmora-admin " followed by its usage line.
extern const char* const LookupUsage;
extern const char* const BarcodeUsage;
extern const char* const UserUsage;
extern const char* const PrintUsage;
extern const char* const UpgradeUsage;
extern const char* const ImportUsage;
extern const char* const DuplicatesUsage;
extern const char* const MergeUsage;
extern const char* const GenerateUsage;
extern const char* const SyncReadersUsage;
extern const char* const CardStoreUsage;
extern const char* const CardUsage;
extern const char* const FindUsage;
