/*
 * Stands in for the message presenter while a test runs, keeping every message in order and
 * answering from queues that the test fills beforehand. Construction installs it and destruction
 * uninstalls it, so only one should be alive at a time.
 */
#pragma once

#include "foundation/Messages.h"

#include <QList>
#include <optional>
#include <QQueue>

// Records every message instead of showing it and answers questions from a queue
// (OK when the queue is empty). Installs itself for its lifetime.
class RecordingPresenter final : public MessagePresenter
{
public:
    struct Message
    {
        MessageKind kind;
        QString caption;
        QString text;
        // For questions: the answer Enter would have given.
        std::optional<DefaultAnswer> byDefault = std::nullopt;
    };

    RecordingPresenter() { SetMessagePresenter(this); }
    ~RecordingPresenter() override { SetMessagePresenter(nullptr); }

    void show(MessageKind kind, const QString& caption, const QString& text) override
    {
        // Plain messages carry no default answer.
        messages.append({kind, caption, text});
    }
    bool confirm(const QString& caption, const QString& text, DefaultAnswer byDefault) override
    {
        messages.append({MessageKind::Question, caption, text, byDefault});
        // With no queued answer every question counts as confirmed.
        return answers.isEmpty() ? true : answers.dequeue();
    }
    bool inputText(const QString& caption, const QString& prompt, QString& value) override
    {
        messages.append({MessageKind::Question, caption, prompt});
        // An empty queue acts like the user cancelling the input.
        if (texts.isEmpty())
            return false;
        value = texts.dequeue();
        return true;
    }
    bool pickDate(const QString& prompt, QDate& date) override
    {
        messages.append({MessageKind::Question, QString(), prompt});
        // As with text input, an empty queue means the date picker was cancelled.
        if (dates.isEmpty())
            return false;
        date = dates.dequeue();
        return true;
    }

    // Keeps the recording order; e.g. two warnings give their two texts, first shown first.
    QStringList textsOf(MessageKind kind) const
    {
        QStringList result;
        for (const Message& m : messages)
            if (m.kind == kind)
                result.append(m.text);
        return result;
    }

    QList<Message> messages;
    QQueue<bool> answers;
    QQueue<QString> texts;
    QQueue<QDate> dates;
};
