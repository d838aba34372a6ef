// Takes the user's guide pictures from the running program: a fixture project, the simulated
// serial device on a pseudo-terminal and the simulated Bluetooth devices, driven to each state
// a picture shows. Run by scripts/screenshots.sh under Xvfb in a temporary home.
//
//   merovan_shots <output folder>          every picture
//   merovan_shots --check <output folder>  the main window only, to see that it starts

#include "appfolders.h"
#include "bluetoothdevicelistmodel.h"
#include "bluetoothqmlcontroller.h"
#include "bluetoothqmldialog.h"
#include "gsmreaddatabuilder.h"
#include "languagechoice.h"
#include "macroeditordialog.h"
#include "mainwindow.h"
#include "measurementstreambuilder.h"
#include "migrationwizard.h"
#include "modalanswerer.h"
#include "projectfixture.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "serialportsettings.h"
#include "simulatedvekdevice.h"
#include "startup.h"
#include "vekdevicescenario.h"
#include "zulfilebuilder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QQuickWidget>
#include <QSettings>
#include <QStandardItem>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// One stream for the whole run, made at first use. Qt::endl flushes it, so messages appear at once
// and are not lost on an early exit.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Saves pictures and remembers whether anything went wrong. A failure does not stop the run: the
// remaining pictures are still taken, and main() turns failed() into the exit code.
class Shots
{
public:
    explicit Shots(const QString &outDir) : m_outDir(outDir) {}

    bool save(QWidget *widget, const QString &name)
    {
        // Lets pending layout and paint events run first, so the grab shows the current state. It
        // also means that timers can fire during save(), which callers polling on a timer have to
        // allow for.
        QApplication::processEvents();
        const QString path = m_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        // A null widget counts as a failed picture and is reported like a file that cannot be
        // written.
        const bool ok = widget && widget->grab().save(path);
        err() << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
        // Only ever set, never cleared: a later success does not hide an earlier failure.
        m_failed |= !ok;
        return ok;
    }

    void fail(const QString &what)
    {
        err() << "FAILED " << what << Qt::endl;
        m_failed = true;
    }

    bool failed() const { return m_failed; }

private:
    QString m_outDir;
    bool m_failed = false;
};

// A slow sine around mid, one sample every intervalMinutes, over days.
QList<quint16> sineRaws(int count, double mid, double amplitude, double phase)
{
    // The main wave repeats every 144 samples, which is one day at ten minutes a sample; the
    // smaller one, every 17 samples, keeps the curve from looking too smooth.
    QList<quint16> raws;
    raws.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double v = mid + amplitude * std::sin(phase + i * 2.0 * M_PI / 144.0)
                         + 0.15 * amplitude * std::sin(i * 2.0 * M_PI / 17.0);
        // Limits the value before it is narrowed to 16 bits. The curves used here stay well
        // inside: mid 16000 with amplitude 6000 swings by at most 6900, so between 9100 and 22900.
        raws << quint16(std::clamp(v, 1384.0, 31384.0));
    }
    return raws;
}

void writeChannel(const QString &channelFolder, const QDateTime &start, int samples, quint32 code,
                  const QString &channel, quint8 unitCode, const QString &unitText, qint32 lower, qint32 upper, double mid,
                  double amplitude, double phase)
{
    QDir().mkpath(channelFolder);
    // The .vek and .bin files share this base name, which ties the header to its readings. The
    // time is written with dashes, not colons.
    const QString base = channelFolder + QStringLiteral("/Data - ")
                         + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    GsmReadDataBuilder header;
    header.place(12, QStringLiteral("Boiler room"))
        .channel(code, channel)
        .unitCode(unitCode)
        .unitText(unitText)
        .calibration(lower, upper)
        .rate(10, 2)
        .targetLimits(25384, 7384)
        .alarmLimits(28384, 4384)
        .deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                        start.time().minute(), start.time().second());
    // Written once for each channel folder; a file already there is kept.
    if (!QFile::exists(channelFolder + QStringLiteral("/DeviceParams.vek")))
        header.writeDeviceParams(channelFolder);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // The end lies 600 seconds after the start for each sample, in step with the ten-minute rate:
    // 720 samples give 432000 seconds, or five days. The cast makes the product 64 bits wide.
    stream.start(start, 10, 2).samples(sineRaws(samples, mid, amplitude, phase)).end(start.addSecs(qint64(samples) * 600));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
}

// Calls onModal with the first active modal widget of type T while action runs its dialog.
template<typename T>
bool whileModal(QAction *action, const std::function<void(T *)> &onModal)
{
    // trigger() does not return while the dialog runs its own event loop, so the work is done from
    // a timer that fires inside that loop. onModal has to close the dialog, or trigger() never
    // comes back. The result is false when no matching dialog was seen.
    bool handled = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (handled || !modal || !modal->isVisible())
            return;
        // Set before the call, because onModal may process events, as Shots::save() does, and the
        // timer would then enter it a second time.
        handled = true;
        onModal(modal);
    });
    poll.start();
    action->trigger();
    return handled;
}

// Searches the whole tree, depth first, for the item whose file path has the same folder key, so
// case and unclean forms make no difference. Returns null when there is none.
QStandardItem *binItem(MainWindow *window, const QString &path)
{
    QStandardItem *found = nullptr;
    const QString key = ProjectPaths::folderKey(path);
    // A std::function and not a plain lambda, because it has to call itself by name.
    std::function<void(QStandardItem *)> visit = [&](QStandardItem *item) {
        if (!found && ProjectPaths::folderKey(item->data(ProjectTreeManager::BinPathRole).toString()) == key)
            found = item;
        for (int row = 0; row < item->rowCount() && !found; ++row)
            visit(item->child(row, 0));
    };
    QStandardItemModel *model = window->projectTreeManager()->model();
    for (int row = 0; row < model->rowCount() && !found; ++row)
        visit(model->item(row, 0));
    return found;
}

// Checks exactly the given tree items, as clicks would.
void checkOnly(MainWindow *window, const QList<QStandardItem *> &items)
{
    // Clears the old checks before setting the new ones. Files and channels are separate lists, so
    // both have to be gone through.
    for (const QString &bin : window->checkedBinPaths()) {
        if (QStandardItem *item = binItem(window, bin))
            item->setCheckState(Qt::Unchecked);
    }
    for (const QString &folder : window->checkedChannelFolders()) {
        if (QStandardItem *item = window->findItemByFolderPath(folder))
            item->setCheckState(Qt::Unchecked);
    }
    for (QStandardItem *item : items) {
        // Lookups that found nothing arrive as null and are skipped; the picture then lacks that
        // item.
        if (item)
            item->setCheckState(Qt::Checked);
    }
    QTest::qWait(600); // the plot rebuilds on a timer; a picture, not a test
}

bool waitLoaded(MainWindow *window)
{
    // Both conditions are needed: the project may have finished loading while folder scans are
    // still running. Gives up after 30 seconds and returns false.
    return QTest::qWaitFor([&] {
        return !window->treeViewController()->isProjectLoading() && window->projectTreeManager()->pendingScans() == 0;
    }, 30000);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Registers the resources explicitly, which Qt needs when they are linked in from a static
    // library.
    Q_INIT_RESOURCE(resources);
    // The names must be set before the first QSettings object, because they decide which settings
    // are read and written.
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));

    QStringList args = app.arguments().mid(1);
    // Removes the option and notes whether it was there, so exactly one argument, the folder, must
    // remain wherever the option stood.
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1) {
        err() << "usage: merovan_shots [--check] <output folder>" << Qt::endl;
        // Wrong usage gives 2, a failed picture or start gives 1.
        return 2;
    }
    const QString outDir = QDir(args.first()).absolutePath();
    QDir().mkpath(outDir);
    Shots shots(outDir);

    // The fixture: one project with a two-channel device, five days of readings.
    const QString home = QDir::homePath();
    // Everything is written below the home folder, including the project list and the settings,
    // which is why the program needs a temporary home.
    const QString project = home + QStringLiteral("/Projects/Site North");
    const QString device = project + QStringLiteral("/12 (Boiler room)");
    const QString flow = device + QStringLiteral("/Channel 1 (Flow)");
    const QString back = device + QStringLiteral("/Channel 2 (Return)");
    const QDateTime start(QDate(2025, 1, 14), QTime(8, 0, 0));
    writeChannel(flow, start, 720, 1, QStringLiteral("Flow"), 0, QStringLiteral("mbar"), 0, 2000000, 16000, 6000, 0.0);
    // The literal is split after \xB0 because C is a hexadecimal digit too and would otherwise be
    // read as part of the escape.
    writeChannel(back, start, 720, 2, QStringLiteral("Return"), 1, QStringLiteral("\xB0""C"), 273150, 373150, 14000, 3000, 1.3);
    ProjectFixture::writeProjectList(home + QStringLiteral("/Merovan"), {{QStringLiteral("Site North"), project}});
    // Stored before the window is made, as is the serial port below, so that both are in place
    // when the program starts up.
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(project));

    SimulatedVekDevice serialDevice;
    if (!serialDevice.start()) {
        shots.fail(QStringLiteral("simulated device"));
        return 1;
    }
    VekDeviceScenario::boilerRoom().applyTo(serialDevice);
    SerialPortSettings::storeChoice(serialDevice.portPath());

    // Held by pointer so that it can be destroyed at the end of main(), while the application and
    // the simulated device still exist.
    auto window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || !waitLoaded(window.get())) {
        shots.fail(QStringLiteral("main window"));
        return 1;
    }

    // Two measurements of two units: the plot with its two value axes.
    const auto binOf = [](const QString &folder) {
        // value(0) gives an empty entry when the folder has no .bin file, where at(0) would not be
        // allowed.
        return QDir(folder).entryInfoList({QStringLiteral("*.bin")}, QDir::Files).value(0).absoluteFilePath();
    };
    checkOnly(window.get(), {binItem(window.get(), binOf(flow)), binItem(window.get(), binOf(back))});
    shots.save(window.get(), QStringLiteral("main-window"));
    // A check ends here, with the exit code telling whether the window came up and could be saved.
    if (check)
        return shots.failed() ? 1 : 0;

    // The other layout, then back.
    QAction *overlapping = window->findChild<QAction *>(QStringLiteral("actionCurves_overlapping"));
    overlapping->trigger();
    QTest::qWait(500);
    shots.save(window.get(), QStringLiteral("stacked"));
    // The same action switches back, so the later pictures show the first layout again.
    overlapping->trigger();
    QTest::qWait(300);

    // One channel: the table in edit mode.
    checkOnly(window.get(), {window->findItemByFolderPath(flow), binItem(window.get(), binOf(flow))});
    shots.save(window.get(), QStringLiteral("parameter-table"));

    // The CSV export dialog for the checked measurements.
    checkOnly(window.get(), {binItem(window.get(), binOf(flow)), binItem(window.get(), binOf(back))});
    if (!whileModal<QDialog>(window->findChild<QAction *>(QStringLiteral("actionExport_to_CSV")), [&](QDialog *dialog) {
            shots.save(dialog, QStringLiteral("csv-export"));
            // Closes the dialog without exporting, which also lets the triggered action return.
            dialog->reject();
        }))
        shots.fail(QStringLiteral("csv export dialog"));

    // A receive in progress: the device answers slowly enough to be seen.
    {
        // Each answer is held back so that the progress dialog stays up long enough for the timer
        // below to see it.
        serialDevice.setAnswerDelayMs(15);
        bool taken = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(w);
                // Waits until the bar has passed a quarter, past 25 of 100 for example, so the
                // picture shows a transfer under way. All top-level widgets are searched, so the
                // dialog need not be the active modal one.
                if (!taken && progress && progress->isVisible() && progress->value() > progress->maximum() / 4) {
                    // Set before saving, since save() processes events and the timer could fire
                    // again in the middle of it.
                    taken = true;
                    shots.save(progress, QStringLiteral("receive-progress"));
                }
            }
        });
        poll.start();
        ModalAnswerer answerer;
        // Has to be prepared before the action is triggered, because a message box would otherwise
        // wait for a click that nobody makes.
        answerer.answer(QStringLiteral("OK"));
        window->findChild<QAction *>(QStringLiteral("actionReceive_measurement_data_all_channels"))->trigger();
        (void)QTest::qWaitFor([&] { return answerer.pending() == 0; }, 120000);
        if (!taken)
            shots.fail(QStringLiteral("receive progress"));
        // Back to full speed, as the macro editor uses the same device later.
        serialDevice.setAnswerDelayMs(0);
        (void)waitLoaded(window.get());
    }

    // The migration wizard's scan of a legacy tree.
    {
        const QString legacy = home + QStringLiteral("/PyxWin/Plant A");
        const char *names[] = {"Pump", "Flow", "Return"};
        // Three channels with two files each, in a folder for each channel: Pump/m1.zul,
        // Pump/m2.zul and so on. The second file starts a month after the first, so they do not
        // share a start time.
        for (int c = 0; c < 3; ++c) {
            for (int f = 0; f < 2; ++f) {
                ZulFileBuilder zul;
                zul.place(7, "Plant A").channel(quint32(c + 1), names[c]);
                zul.block(ZulFileBuilder::Block().reference(2019, 3 + f, 4, 8, 0, 0).interval(5, 2).ramp(400, 8, 1.0, 0.25));
                zul.write(legacy + QStringLiteral("/%1/m%2.zul").arg(QString::fromLatin1(names[c])).arg(f + 1));
            }
        }
        MigrationWizard wizard(window->projectTreeManager(), window.get());
        LegacyProjectEntry entry;
        entry.name = QStringLiteral("Plant A");
        entry.path = legacy;
        entry.exists = true;
        entry.selected = true;
        wizard.projects.append(entry);
        // Skips the earlier pages. What they would have collected, the selected project, is
        // therefore added by hand above, and it has to be there before restart() enters the scan
        // page.
        wizard.setStartId(MigrationWizard::ScanPreviewPageId);
        wizard.resize(900, 620);
        wizard.show();
        wizard.restart();
        auto *tree = wizard.page(MigrationWizard::ScanPreviewPageId)->findChild<QTreeWidget *>(QStringLiteral("scanTree"));
        // Rows alone are not enough: the Next button must be enabled as well before the scan
        // counts as complete.
        if (tree && QTest::qWaitFor([&] { return tree->topLevelItemCount() > 0 && wizard.button(QWizard::NextButton)->isEnabled(); }, 20000)) {
            tree->expandAll();
            shots.save(&wizard, QStringLiteral("migration-scan"));
        } else {
            shots.fail(QStringLiteral("migration scan"));
        }
        wizard.reject();
    }

    // The macro editor with a short macro.
    {
        MacroEditorDialog editor(window.get());
        editor.resize(1000, 640);
        editor.setPreferredPort(serialDevice.portPath());
        // Commands are added by their identifiers, in the order in which the macro lists them.
        for (const char *id : {"vek_clock_set", "receive_parameters", "start_immediate", "receive_measurement"})
            editor.addCommandToSequence(QString::fromLatin1(id), -1, nullptr);
        editor.show();
        (void)QTest::qWaitForWindowExposed(&editor);
        editor.checkMacro(false);
        QTest::qWait(200);
        shots.save(&editor, QStringLiteral("macro-editor"));
        editor.clearMacro();
    }

    // The Bluetooth panel on the simulated devices, connected and mirroring the screen.
    {
        // The window is its parent, but the panel is deleted below by hand, so it is gone before
        // the next picture.
        auto *panel = new BluetoothQmlDialog(window.get());
        panel->resize(720, 640);
        panel->show();
        QObject *controller = panel->controller();
        (void)QTest::qWaitFor([&] { return panel->controller()->devices()->rowCount() > 0; }, 20000);
        QTest::qWait(300);
        shots.save(panel, QStringLiteral("bluetooth-devices"));
        // Called by name through the meta-object, so a changed name or argument shows up only at
        // run time. It connects the device in row 0, which is why the list had to fill first.
        QMetaObject::invokeMethod(controller, "connectDevice", Q_ARG(int, 0));
        if (QTest::qWaitFor([&] {
                // Being connected is not enough for the picture: the loading that follows must
                // have finished too.
                return controller->property("connected").toBool() && !controller->property("rcLoading").toBool();
            }, 30000)) {
            QTest::qWait(500);
            shots.save(panel, QStringLiteral("bluetooth-panel"));
        } else {
            shots.fail(QStringLiteral("bluetooth panel"));
        }
        panel->close();
        delete panel;
    }

    // German.
    checkOnly(window.get(), {binItem(window.get(), binOf(flow)), binItem(window.get(), binOf(back))});
    // German through Options › Language..., as a user switches.
    {
        ModalAnswerer answerer;
        // The answers are queued in the order in which the dialogs appear: first the language
        // choice, then a message box to confirm.
        answerer.act(chooseLanguage(QStringLiteral("de")));
        answerer.answer(QStringLiteral("OK"));
        window->findChild<QAction *>(QStringLiteral("actionLanguage"))->trigger();
        (void)QTest::qWaitFor([&] { return answerer.pending() == 0; }, 10000);
        (void)waitLoaded(window.get());
        QTest::qWait(600);
        shots.save(window.get(), QStringLiteral("main-window-de"));
    }

    // Destroys the window now; left to the end of main(), it would still go before the device and
    // the application, but after the exit code has been worked out.
    window.reset();
    return shots.failed() ? 1 : 0;
}
