/*
 * Runs the CSV export only while it holds the operation gate.
 */
#include "mainwindow.h"

#include "csvexportaction.h"

void MainWindow::onExportCsv()
{
    OperationGate::Scope scope(m_operationGate, tr("Export CSV"));
    if (scope)
        CsvExportAction::run(this, m_projectTreeManager, *prompts());
}
