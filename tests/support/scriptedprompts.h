#pragma once

#include "progresssink.h"
#include "prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

// Prompts for tests: records every ask and answers from a queue (an empty queue answers
// with the box's first offered button of Ok, Yes, Save, Open; choosers with an empty path).
class ScriptedPrompts final : public Prompts
{
public:
    enum class Kind { Information, Warning, Question, Critical, OpenFile, SaveFile, Directory, Number };
    struct Ask
    {
        Kind kind;
        QString title;
        QString text; // box text, or the chooser's start folder
        Buttons buttons;
    };

    void answer(Button button) { m_buttons.enqueue(button); }
    void answerPath(const QString &path) { m_paths.enqueue(path); }
    // Texts typed into a number dialog, one per Ok; the dialog is cancelled once they run out.
    void answerText(const QString &text) { m_texts.enqueue(text); }
    NumberRequest lastNumberRequest() const { return m_numberRequest; }

    QList<Ask> asks() const { return m_asks; }
    // "title\ntext" of every ask, in order.
    QStringList seen() const;
    int pendingAnswers() const { return int(m_buttons.size() + m_paths.size()); }

    Button information(const QString &title, const QString &text, Buttons buttons = Ok,
                       Button defaultButton = NoButton) override;
    Button warning(const QString &title, const QString &text, Buttons buttons = Ok,
                   Button defaultButton = NoButton) override;
    Button question(const QString &title, const QString &text, Buttons buttons = Buttons(Yes) | No,
                    Button defaultButton = NoButton) override;
    Button critical(const QString &title, const QString &text, Buttons buttons = Ok,
                    Button defaultButton = NoButton) override;

    QString openFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    // Asks with the request's label as text; each refused text adds a Warning ask.
    bool number(const QString &title, const NumberRequest &request, const NumberCheck &check, double &value) override;

private:
    Button box(Kind kind, const QString &title, const QString &text, Buttons buttons);
    QString path(Kind kind, const QString &title, const QString &directory);

    QList<Ask> m_asks;
    QQueue<Button> m_buttons;
    QQueue<QString> m_paths;
    QQueue<QString> m_texts;
    NumberRequest m_numberRequest;
};

// Keeps every report of an operation; cancels once the value reaches cancelAt.
class RecordingProgressSink final : public ProgressSink
{
public:
    struct Step
    {
        int value;
        QString label;
    };

    void setLabelText(const QString &text) override { m_label = text; m_labels.append(text); }
    void setRange(int minimum, int maximum) override { m_minimum = minimum; m_maximum = maximum; }
    void setValue(int value) override;
    bool wasCanceled() const override { return m_canceled; }

    void cancelAt(int value) { m_cancelAt = value; }
    QList<Step> steps() const { return m_steps; }
    QStringList labels() const { return m_labels; }
    QList<int> values() const;
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

private:
    QList<Step> m_steps;
    QStringList m_labels;
    QString m_label;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_cancelAt = -1;
    bool m_canceled = false;
};

// Passes every report on to one recording that outlives the progress dialogs of a run.
class ForwardingProgressSink final : public ProgressSink
{
public:
    explicit ForwardingProgressSink(RecordingProgressSink &to) : m_to(to) {}
    void setLabelText(const QString &text) override { m_to.setLabelText(text); }
    void setRange(int minimum, int maximum) override { m_to.setRange(minimum, maximum); }
    void setValue(int value) override { m_to.setValue(value); }
    bool wasCanceled() const override { return false; }

private:
    RecordingProgressSink &m_to;
};
