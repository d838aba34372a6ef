#pragma once

#include "progresssink.h"

#include <QPointer>
#include <QProgressDialog>

// A window-modal progress dialog over a parent widget; the cancel button shows only when
// the caller allows cancelling. The dialog closes with the sink.
class QtProgressSink final : public ProgressSink
{
public:
    QtProgressSink(QWidget *parent, const QString &title, bool cancellable);
    ~QtProgressSink() override;
    QtProgressSink(const QtProgressSink &) = delete;
    QtProgressSink &operator=(const QtProgressSink &) = delete;

    void setLabelText(const QString &text) override;
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    bool wasCanceled() const override;

    QProgressDialog *dialog() const { return m_dialog; }

private:
    QPointer<QProgressDialog> m_dialog;
    bool m_cancellable;
};
