/*
 * Runs one window's ID and IC card reads through RunCardRead, reading the settings afresh at each
 * attempt and tracking whether a read of this window is still running.
 */
#include "readers/cards/CardReads.h"

#include "readers/cards/CardReadRunner.h"

TCardReads::TCardReads(const TConfigManager& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
{ }

TCardReaderSettings TCardReads::Settings() const
{
    return ReadCardReaderSettings(m_config);
}

void TCardReads::ReadIDCard(std::function<void(const TIDCardRead&)> done)
{
    // Set before the read starts and cleared in done, which also runs for the busy and time-out
    // results.
    m_pending = true;
    // Read here on the calling thread and copied into the worker, so the worker never touches the
    // config.
    const TCardReaderSettings settings = Settings();
    RunCardRead<TIDCardRead>(
        this, TCardDevice::IDCard, [settings] { return ::ReadIDCard(settings); },
        [](const QString& error) {
            TIDCardRead read;
            read.LastError = error;
            return read;
        },
        [this, done](const TIDCardRead& read) {
            m_pending = false;
            done(read);
        });
}

void TCardReads::ReadICCard(std::function<void(const TICCardRead&)> done)
{
    m_pending = true;
    const TCardReaderSettings settings = Settings();
    RunCardRead<TICCardRead>(
        this, TCardDevice::ICCard, [settings] { return ReadICCardNo(settings); },
        [](const QString& error) {
            return TICCardRead {{}, error};
        },
        [this, done](const TICCardRead& read) {
            m_pending = false;
            done(read);
        });
}
