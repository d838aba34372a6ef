#pragma once

#include "progresssink.h"
#include "prompts.h"

// Prompts for an operation that runs unattended: every title and text goes to a status
// callback (issue set for warnings and errors), every question gets the same answer, and
// no file is chosen.
class StatusPrompts final : public Prompts
{
public:
    explicit StatusPrompts(StatusSink status, Button answer = NoButton);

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

private:
    Button tell(const QString &text, bool issue, Buttons buttons);

    StatusSink m_status;
    Button m_answer;
};

// Progress of an unattended operation: each new label goes to the status callback.
class StatusProgressSink final : public ProgressSink
{
public:
    explicit StatusProgressSink(StatusSink status);

    void setLabelText(const QString &text) override;
    void setRange(int, int) override {}
    void setValue(int) override {}
    bool wasCanceled() const override { return false; }

private:
    StatusSink m_status;
    QString m_lastText;
};
