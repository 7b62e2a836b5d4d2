#pragma once

#include "readers/cards/CardReaderSettings.h"
#include "readers/cards/ICCardReader.h"
#include "readers/cards/IDCardReader.h"

#include <QObject>
#include <functional>

class TConfigManager;

// A window's card reads: one at a time, each on a worker with a time-out, with the reader
// settings read from Config.ini at every attempt. The outcome arrives on the user-interface
// thread while the window lives.
class TCardReads : public QObject
{
    Q_OBJECT

public:
    TCardReads(const TConfigManager& config, QObject* parent);

    TCardReaderSettings Settings() const;
    // A read of this window is running; the automatic reading skips its tick.
    bool Pending() const { return m_pending; }

    void ReadIDCard(std::function<void(const TIDCardRead&)> done);
    void ReadICCard(std::function<void(const TICCardRead&)> done);

private:
    const TConfigManager& m_config;
    bool m_pending = false;
};

// The timers' interval of the automatic reading.
constexpr int AutoReadInterval = 1000;
