/*
 * Turns the card reader keys of the two Config.ini sections into one settings value.
 */
#include "readers/cards/CardReaderSettings.h"

#include "foundation/Configs.h"

TCardReaderSettings ReadCardReaderSettings(const TConfigManager& config)
{
    // Starts from the struct's defaults, so each missing key keeps the default as its fallback.
    TCardReaderSettings s;
    s.IDPortNum = config.ReadInteger(IDCardReaderSection, QStringLiteral("PortNum"), s.IDPortNum);
    s.IDAutoRead = config.ReadBoolean(IDCardReaderSection, QStringLiteral("AutoRead"), s.IDAutoRead);
    s.IDLibrary = config.ReadString(IDCardReaderSection, QStringLiteral("Library"), s.IDLibrary);
    s.ICType = config.ReadInteger(ICCardReaderSection, QStringLiteral("Type"), s.ICType);
    s.ICPortNum = config.ReadInteger(ICCardReaderSection, QStringLiteral("PortNum"), s.ICPortNum);
    s.ICBaudRate = config.ReadInteger(ICCardReaderSection, QStringLiteral("BaudRate"), s.ICBaudRate);
    s.ICAutoRead = config.ReadBoolean(ICCardReaderSection, QStringLiteral("AutoRead"), s.ICAutoRead);
    s.DDSLibrary = config.ReadString(ICCardReaderSection, QStringLiteral("Library"), s.DDSLibrary);
    s.PCSCReader = config.ReadString(ICCardReaderSection, QStringLiteral("PCSCReader"), s.PCSCReader);
    // Only the value 1 means most significant first; a missing key, 0 or any other number such as
    // 2 gives false.
    s.UIDMostSignificantFirst = config.ReadInteger(ICCardReaderSection, QStringLiteral("UIDByteOrder"), 0) == 1;
    return s;
}
