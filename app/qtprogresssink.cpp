/*
 * Drives a QProgressDialog through the sink interface. The parent widget may delete the dialog
 * first, so each method checks the QPointer and does nothing once it is null.
 */
#include "qtprogresssink.h"
#include "dialogplacement.h"
#include "plaintext.h"

QtProgressSink::QtProgressSink(QWidget *parent, const QString &title, bool cancellable)
    : m_dialog(new QProgressDialog(parent))
    , m_cancellable(cancellable)
{
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(0);
    // Reaching the maximum neither hides nor resets the dialog, so it can serve several stages
    // until the sink goes.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, 100);
    if (!cancellable)
        m_dialog->setCancelButton(nullptr);
    DialogPlacement::centreOverParent(m_dialog);
    m_dialog->setValue(0);
    PlainText::apply(*m_dialog);
}

QtProgressSink::~QtProgressSink()
{
    delete m_dialog.data();
}

void QtProgressSink::setLabelText(const QString &text)
{
    if (m_dialog)
        m_dialog->setLabelText(text);
}

void QtProgressSink::setRange(int minimum, int maximum)
{
    if (m_dialog)
        m_dialog->setRange(minimum, maximum);
}

void QtProgressSink::setValue(int value)
{
    if (!m_dialog)
        return;
    // The dialog processes events itself once shown, as every modal progress dialog does.
    m_dialog->setValue(value);
}

bool QtProgressSink::wasCanceled() const
{
    // Closing the dialog's window counts as cancelling in Qt even without a button, hence the test
    // of m_cancellable.
    return m_cancellable && m_dialog && m_dialog->wasCanceled();
}
