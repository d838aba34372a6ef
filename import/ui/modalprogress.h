/*
 * Forwards the calls of a ProgressSink to a QProgressDialog that it owns, so the dialog disappears
 * with this object.
 */
#pragma once

#include "progresssink.h"

#include <QProgressDialog>

class QWidget;

// An application-modal progress dialog as a progress sink; it shows at once.
class ModalProgress final : public ProgressSink
{
public:
    ModalProgress(QWidget *parent, const QString &title, const QString &label);

    void setLabelText(const QString &text) override { m_dialog.setLabelText(text); }
    void setRange(int minimum, int maximum) override { m_dialog.setRange(minimum, maximum); }
    void setValue(int value) override { m_dialog.setValue(value); }
    bool wasCanceled() const override { return m_dialog.wasCanceled(); }
    // Closing a QProgressDialog counts as canceling it, so wasCanceled() can be true afterwards;
    // read it before.
    void close() { m_dialog.close(); }

private:
    QProgressDialog m_dialog;
};
