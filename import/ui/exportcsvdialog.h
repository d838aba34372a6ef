#pragma once

#include "csvexportoptions.h"

#include <QDialog>

class Ui_ExportCsvDialog;

// The options of one CSV export: folder, time grid, clock changes, which measurements, one
// file or one per measurement, decimal separator. Every opening starts from the defaults.
class ExportCsvDialog : public QDialog
{
    Q_OBJECT
public:
    using Options = CsvExportOptions;

    explicit ExportCsvDialog(QWidget *parent = nullptr);
    ~ExportCsvDialog() override;

    // The widgets as they stand; nothing is checked.
    Options options() const;
    // "merovan_exported" in the home folder, in native separators.
    static QString defaultExportFolder();

public Q_SLOTS:
    void onBrowse();

private:
    Ui_ExportCsvDialog *m_ui = nullptr;
};
