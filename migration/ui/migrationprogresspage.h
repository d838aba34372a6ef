#pragma once

#include "legacyzulimporter.h"

#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWizardPage>

class MigrationWizard;
class QPlainTextEdit;
class QProgressBar;

// Sixth page: converts the chosen legacy files into project folders once, on first entry.
class MigrationProgressPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit MigrationProgressPage(QWidget *parent = nullptr);
    ~MigrationProgressPage() override;

    void initializePage() override;
    bool isComplete() const override;

    void runMigration();

private:
    QString destinationForProject(int projectIndex);
    void migrateFile(int fileIndex, int position, int count);
    bool isMigrationsDeviceParams(const QString &channelFolder, const LegacyZulImporter::ParseResult &parse,
                                  const QStringList &sameStart) const;
    void registerProjects();
    void log(const QString &text);

    QProgressBar *progressBar = nullptr;
    QPlainTextEdit *logView = nullptr;
    bool migrationDone = false;

    // State of one run.
    MigrationWizard *m_wizard = nullptr;
    QMap<int, QString> m_destinations;
    int m_firstProject = -1;
    QMap<QString, int> m_legacyColors;
    QMap<QString, QColor> m_colorMap;
    // Cleaned paths of the measurement files and the channel folders' DeviceParams.vek written so far.
    QSet<QString> m_writtenFiles;
    // Folders the run wrote into: synced once each at its end.
    QSet<QString> m_foldersToSync;
    // Digests of the headers the converter makes of the scanned files.
    QSet<QByteArray> m_legacyHeaders;
};
