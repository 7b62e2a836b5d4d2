#pragma once

#include <QString>

class TConfigManager;

// IC card reader kinds of [ICCardReader] Type.
enum TICCardReaderType { ictDDS = 0, ictVTS = 1, ictPCSC = 2 };

// The card reader keys of Config.ini, read afresh for every attempt (never written), so a
// device can be set up while the program runs.
struct TCardReaderSettings
{
    int IDPortNum = 1001;
    bool IDAutoRead = false;
    QString IDLibrary = QStringLiteral("libtermb.so");

    int ICType = ictDDS;
    int ICPortNum = 1;
    int ICBaudRate = 57600;
    bool ICAutoRead = false;
    QString DDSLibrary = QStringLiteral("libDDSReader.so");
    // PC/SC: the reader whose name contains this text (empty: the first one holding a card),
    // and whether the card's UID is read most significant byte first.
    QString PCSCReader;
    bool UIDMostSignificantFirst = false;
};

TCardReaderSettings ReadCardReaderSettings(const TConfigManager& config);

inline const QString IDCardReaderSection = QStringLiteral("IDCardReader");
inline const QString ICCardReaderSection = QStringLiteral("ICCardReader");
