#pragma once

#include "vek2transport.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;

// Asks for the begin, the optional end and the repetition of a delayed measurement. OK keeps
// the dialog open with a notice while the values could not be sent.
class StartMeasurementLaterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StartMeasurementLaterDialog(QWidget *parent = nullptr);

    Vek2Transport::DelayedMeasurementParams parameters() const;

public Q_SLOTS:
    void accept() override;

private:
    QDateEdit *m_beginDate = nullptr;
    QTimeEdit *m_beginTime = nullptr;
    QCheckBox *m_useEnd = nullptr;
    QDateEdit *m_endDate = nullptr;
    QTimeEdit *m_endTime = nullptr;
    QRadioButton *m_daily = nullptr;
    QRadioButton *m_weekly = nullptr;
};
