#pragma once

#include <QStringList>
#include <QTextStream>

// The sub-commands of velmora-admin; each is listed in AdminCommand.cpp.

int runInitDb(const QStringList& args, QTextStream& out, QTextStream& err);
int runSetDb(const QStringList& args, QTextStream& out, QTextStream& err);
int runDemoData(const QStringList& args, QTextStream& out, QTextStream& err);
int runInputCode(const QStringList& args, QTextStream& out, QTextStream& err);
int runPrice(const QStringList& args, QTextStream& out, QTextStream& err);
int runMarc(const QStringList& args, QTextStream& out, QTextStream& err);
int runHtml(const QStringList& args, QTextStream& out, QTextStream& err);
int runExport(const QStringList& args, QTextStream& out, QTextStream& err);
int runLend(const QStringList& args, QTextStream& out, QTextStream& err);
int runReturn(const QStringList& args, QTextStream& out, QTextStream& err);
int runRenew(const QStringList& args, QTextStream& out, QTextStream& err);
int runLookup(const QStringList& args, QTextStream& out, QTextStream& err);
int runBarcode(const QStringList& args, QTextStream& out, QTextStream& err);
int runImport(const QStringList& args, QTextStream& out, QTextStream& err);
int runDuplicates(const QStringList& args, QTextStream& out, QTextStream& err);
int runMerge(const QStringList& args, QTextStream& out, QTextStream& err);
int runGenerate(const QStringList& args, QTextStream& out, QTextStream& err);
