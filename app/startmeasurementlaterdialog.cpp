/*
 * Collects a delayed measurement's begin, optional end and repetition, and turns them into the
 * parameter structure for the device. parameters() reads the widgets anew at each call, so the
 * same method serves the check in accept() and a caller afterwards. OK ends in accept(), which
 * closes the dialog only when delayedStartProblem() returns no text for those values; Cancel
 * closes it without a check.
 */
#include "startmeasurementlaterdialog.h"

#include "vekdevicecommands.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QDateEdit *dateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

QTimeEdit *timeEdit(QWidget *parent)
{
    auto *edit = new QTimeEdit(QTime::currentTime(), parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

} // namespace

StartMeasurementLaterDialog::StartMeasurementLaterDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Start measurement later"));
    setModal(true);
    resize(500, 320);

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    layout->addLayout(left, 1);
    layout->addLayout(right, 0);

    auto *begin = new QGroupBox(tr("Begin of the measurement?"), this);
    auto *beginForm = new QFormLayout(begin);
    m_beginDate = dateEdit(begin);
    m_beginTime = timeEdit(begin);
    beginForm->addRow(tr("Date:"), m_beginDate);
    beginForm->addRow(tr("Time:"), m_beginTime);
    left->addWidget(begin);

    auto *end = new QGroupBox(tr("End of the measurement?"), this);
    auto *endForm = new QFormLayout(end);
    m_useEnd = new QCheckBox(tr("Use end date/time"), end);
    m_endDate = dateEdit(end);
    m_endTime = timeEdit(end);
    // Matches the unchecked box: toggled fires only on a change, so the first state has to be set
    // by hand.
    m_endDate->setEnabled(false);
    m_endTime->setEnabled(false);
    endForm->addRow(m_useEnd);
    endForm->addRow(tr("Date:"), m_endDate);
    endForm->addRow(tr("Time:"), m_endTime);
    connect(m_useEnd, &QCheckBox::toggled, m_endDate, &QWidget::setEnabled);
    connect(m_useEnd, &QCheckBox::toggled, m_endTime, &QWidget::setEnabled);
    left->addWidget(end);

    auto *repeat = new QGroupBox(tr("Should the measurement be repeated?"), this);
    auto *grid = new QGridLayout(repeat);
    auto *none = new QRadioButton(tr("no repetitions"), repeat);
    m_daily = new QRadioButton(tr("daily"), repeat);
    m_weekly = new QRadioButton(tr("weekly"), repeat);
    // The radio buttons share one parent, so Qt keeps at most one of them on; this one is on from
    // the start.
    none->setChecked(true);
    grid->addWidget(none, 0, 0);
    grid->addWidget(m_daily, 1, 0);
    grid->addWidget(m_weekly, 1, 1);
    left->addWidget(repeat);

    auto *ok = new QPushButton(tr("OK"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    ok->setMinimumWidth(100);
    cancel->setMinimumWidth(100);
    // accept is virtual, so the click runs the override below with its check, not QDialog's
    // version.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch();
}

Vek2Transport::DelayedMeasurementParams StartMeasurementLaterDialog::parameters() const
{
    Vek2Transport::DelayedMeasurementParams params;
    params.start = QDateTime(m_beginDate->date(), m_beginTime->time());
    params.useEnd = m_useEnd->isChecked();
    if (params.useEnd)
        params.end = QDateTime(m_endDate->date(), m_endTime->time());
    // 0 stands for no repetition, 1 for daily, 2 for weekly. The first option needs no member, as
    // it is what remains when neither of the other two is on.
    params.repetition = m_daily->isChecked() ? 1 : m_weekly->isChecked() ? 2 : 0;
    return params;
}

// The current time is taken at each click, so a begin that was still ahead when the dialog opened
// is compared with the moment of OK.
void StartMeasurementLaterDialog::accept()
{
    // Values the device cannot carry out are not sent; the user corrects them here.
    const QString problem = delayedStartProblem(parameters(), QDateTime::currentDateTime());
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), problem);
        return;
    }
    QDialog::accept();
}
