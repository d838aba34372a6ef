/*
 * Rebuilds the parameter table from the checked channels and measurement files, which it asks for
 * through hooks. updateParametersTable() loads one column source per channel, fills the table,
 * sets its edit mode and then applies the row switches. A request to show one channel's device
 * parameters is held as a folder key with a snapshot of the checks, and lapses at the first update
 * that finds the checks changed.
 */
#include "parameterstablecontroller.h"

#include "binloadcache.h"
#include "channelcolumnsource.h"
#include "mainsettings.h"
#include "measurementtable.h"
#include "measurementtableconfig.h"
#include "whitekeepbackgrounddelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

ParametersTableController::ParametersTableController(MeasurementTable *table, QWidget *panel, BinLoadCache *cache,
                                                     ParametersTableHooks hooks, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_panel(panel)
    , m_cache(cache)
    , m_hooks(std::move(hooks))
{
}

QStringList ParametersTableController::currentChecks() const
{
    QStringList checks = m_hooks.checkedChannels ? m_hooks.checkedChannels() : QStringList();
    // The empty entry keeps the two lists apart: channels a, b without files give a, b, "", while
    // channel a with file b gives a, "", b.
    checks.append(QString()); // channels, then measurement files
    if (m_hooks.checkedBinPaths)
        checks.append(m_hooks.checkedBinPaths());
    return checks;
}

void ParametersTableController::showDeviceParamsUntilChecksChange(const QString &channelFolder)
{
    // Brought to an absolute, cleaned, lower-case path so that it can be compared with the channel
    // keys. An empty folder withdraws the request.
    m_deviceParamsKey = channelFolder.isEmpty()
                            ? QString()
                            : QDir::cleanPath(QFileInfo(channelFolder).absoluteFilePath()).toLower();
    m_deviceParamsChecks = currentChecks();
}

void ParametersTableController::updateParametersTable()
{
    if (!m_table)
        return;
    QStringList channels = m_hooks.checkedChannels ? m_hooks.checkedChannels() : QStringList();
    channels.removeDuplicates();
    const QStringList bins = m_hooks.checkedBinPaths ? m_hooks.checkedBinPaths() : QStringList();
    // Compared before any column is loaded, so a lapsed request no longer affects this rebuild. A
    // mere change in the order of the checks also counts.
    if (!m_deviceParamsKey.isEmpty() && currentChecks() != m_deviceParamsChecks) {
        m_deviceParamsKey.clear();
        m_deviceParamsChecks.clear();
    }
    // Stands before the early return, so it also runs when no channel is checked.
    if (m_cache)
        m_cache->pruneBinLoadCache(bins);

    if (channels.isEmpty()) {
        if (m_panel)
            m_panel->hide();
        m_table->clear();
        return;
    }

    m_table->clear();
    for (const QString &key : std::as_const(channels)) {
        // The key is lower case; the disk and the title need the folder's real name.
        QString folder = m_hooks.realFolderPath ? m_hooks.realFolderPath(key) : QString();
        if (folder.isEmpty())
            folder = key;
        // True for the requested channel alone; the other columns load as usual.
        const bool transmitted = !m_deviceParamsKey.isEmpty() && key.compare(m_deviceParamsKey, Qt::CaseInsensitive) == 0;
        const ChannelColumnSource source = loadChannelColumnSource(folder, bins, m_cache, transmitted);
        m_table->addChannelColumn(source.title);
        if (!source.headerRead)
            m_table->fillEmptyChannel();
        else
            m_table->fillChannel(source.block, source.header, source.measurement.ok ? &source.measurement : nullptr);
    }

    // Editing is offered for a single channel only, in line with editedCellText() and
    // originalCellText(), which read just column 1.
    if (channels.size() == 1) {
        m_table->addComboBoxes();
        m_table->setReadOnly(false);
    } else {
        m_table->setReadOnly(true);
    }

    if (QTableView *view = m_table->view()) {
        QAbstractItemDelegate *previous = view->itemDelegate();
        // The delegate is replaced on the first update; later ones find it in place. A view does
        // not own its delegate, so the old one is deleted here, after the new one is set.
        if (!qobject_cast<WhiteKeepBackgroundDelegate *>(previous)) {
            view->setItemDelegate(new WhiteKeepBackgroundDelegate(view));
            delete previous;
        }
    }
    if (m_hooks.adjustPanelWidth)
        m_hooks.adjustPanelWidth();
    // Hiding goes by position, and the rebuild may have put other parameters there, so it is
    // applied anew each time.
    applyRowVisibility();
    if (m_panel)
        m_panel->show();
    if (m_hooks.schedulePlotLayoutRefresh)
        m_hooks.schedulePlotLayoutRefresh();
}

// Needs a non-null m_table; updateParametersTable() has checked that before it calls.
void ParametersTableController::applyRowVisibility()
{
    QTableView *view = m_table->view();
    QStandardItemModel *model = m_table->model();
    if (!view || !model)
        return;
    QSettings settings = mainSettingsStore();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QStandardItem *caption = model->item(r, 0);
        const QVariant idValue = caption ? caption->data(MeasurementTable::ParameterIdRole) : QVariant();
        const int id = idValue.isValid() ? idValue.toInt() : r;
        const QString key = MeasurementTableConfig::switchKey(id);
        const bool visible = key.isEmpty() || settings.value(key, true).toBool();
        // Set for visible rows too, so that a row switched back on reappears.
        view->setRowHidden(r, !visible);
    }
}
