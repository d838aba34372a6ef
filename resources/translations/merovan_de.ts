<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AtomicFile</name>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Ordner %1 kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>BluetoothQmlDialog</name>
    <message>
        <source>Bluetooth</source>
        <translation>Bluetooth</translation>
    </message>
</context>
<context>
    <name>CsvExportAction</name>
    <message>
        <source>Export CSV</source>
        <translation>CSV-Export</translation>
    </message>
    <message>
        <source>No BIN files found for export.</source>
        <translation>Keine BIN-Dateien für den Export gefunden.</translation>
    </message>
    <message>
        <source>The export will write %1 rows. Continue?</source>
        <translation>Der Export schreibt %1 Zeilen. Fortfahren?</translation>
    </message>
    <message>
        <source>Rows written: %1 of %2</source>
        <translation>Geschriebene Zeilen: %1 von %2</translation>
    </message>
    <message>
        <source>Export canceled.</source>
        <translation>Export abgebrochen.</translation>
    </message>
    <message>
        <source>Export finished successfully.</source>
        <translation>Export erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Points after the year 9999 left out: %1</source>
        <translation>Nach dem Jahr 9999 ausgelassene Punkte: %1</translation>
    </message>
</context>
<context>
    <name>ExportCsvDialog</name>
    <message>
        <source>Export options</source>
        <translation>Exportoptionen</translation>
    </message>
    <message>
        <source>Export path</source>
        <translation>Exportpfad</translation>
    </message>
    <message>
        <source>search</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Time grid</source>
        <translation>Zeitraster</translation>
    </message>
    <message>
        <source>Unit of time</source>
        <translation>Zeiteinheit</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>h</source>
        <translation>h</translation>
    </message>
    <message>
        <source>d</source>
        <translation>d</translation>
    </message>
    <message>
        <source>Change of clock</source>
        <translation>Zeitumstellung</translation>
    </message>
    <message>
        <source>Use summer time / winter time correction</source>
        <translation>Sommerzeit/Winterzeit berücksichtigen</translation>
    </message>
    <message>
        <source>Export Options</source>
        <translation>Exportoptionen</translation>
    </message>
    <message>
        <source>Export selected readouts</source>
        <translation>Markierte Messungen exportieren</translation>
    </message>
    <message>
        <source>Export ALL readouts</source>
        <translation>ALLE Messungen exportieren</translation>
    </message>
    <message>
        <source>Separate files</source>
        <translation>Getrennte Dateien</translation>
    </message>
    <message>
        <source>Shared files</source>
        <translation>Gemeinsame Datei</translation>
    </message>
    <message>
        <source>Decimal separator</source>
        <translation>Dezimaltrennzeichen</translation>
    </message>
    <message>
        <source>Dot</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>Komma</translation>
    </message>
    <message>
        <source>Select export folder</source>
        <translation>Exportordner auswählen</translation>
    </message>
</context>
<context>
    <name>LanguageDialog</name>
    <message>
        <source>Switch language</source>
        <translation>Sprache wechseln</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Choose the interface language for Merovan.</source>
        <translation>Wählen Sie die Sprache der Oberfläche von Merovan.</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
</context>
<context>
    <name>LegacyZulImporter</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot convert an unparsed/invalid measurement.</source>
        <translation>Eine nicht gelesene oder ungültige Messung kann nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>Cannot create channel folder: %1</source>
        <translation>Kanalordner kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Measurement contains no samples.</source>
        <translation>Die Messung enthält keine Messwerte.</translation>
    </message>
    <message>
        <source>First measurement block has an invalid reference date/time.</source>
        <translation>Der erste Messblock hat ein ungültiges Bezugsdatum bzw. eine ungültige Bezugszeit.</translation>
    </message>
    <message>
        <source>Cannot find a free file name for: %1</source>
        <translation>Kein freier Dateiname für: %1</translation>
    </message>
    <message>
        <source>%1 sample value(s) were outside the representable range and were clamped.</source>
        <translation>%1 Messwert(e) lagen außerhalb des darstellbaren Bereichs und wurden begrenzt.</translation>
    </message>
    <message>
        <source>File too small to contain a ZUL header.</source>
        <translation>File too small to contain a ZUL header.</translation>
    </message>
    <message>
        <source>Not a ZUL file (missing &apos;ZUL&apos; marker).</source>
        <translation>Not a ZUL file (missing &apos;ZUL&apos; marker).</translation>
    </message>
    <message>
        <source>Unsupported ZUL version: %1</source>
        <translation>Unsupported ZUL version: %1</translation>
    </message>
    <message>
        <source>Truncated ZUL file (header/data size).</source>
        <translation>Truncated ZUL file (header/data size).</translation>
    </message>
    <message>
        <source>Truncated ZUL file (device/channel headers).</source>
        <translation>Truncated ZUL file (device/channel headers).</translation>
    </message>
    <message>
        <source>Truncated ZUL file (format flag).</source>
        <translation>Truncated ZUL file (format flag).</translation>
    </message>
    <message>
        <source>Pre-2010 raw legacy data format is not supported by the migration importer.</source>
        <translation>Pre-2010 raw legacy data format is not supported by the migration importer.</translation>
    </message>
    <message>
        <source>Truncated ZUL file (block count).</source>
        <translation>Truncated ZUL file (block count).</translation>
    </message>
    <message>
        <source>Implausible measurement block count (%1); file likely corrupt.</source>
        <translation>Implausible measurement block count (%1); file likely corrupt.</translation>
    </message>
    <message>
        <source>Truncated ZUL file (magic marker).</source>
        <translation>Truncated ZUL file (magic marker).</translation>
    </message>
    <message>
        <source>Unrecognized ZUL content marker: %1</source>
        <translation>Unrecognized ZUL content marker: %1</translation>
    </message>
    <message>
        <source>Truncated ZUL file (protocol block %1).</source>
        <translation>Truncated ZUL file (protocol block %1).</translation>
    </message>
    <message>
        <source>Truncated ZUL file (block padding %1).</source>
        <translation>Truncated ZUL file (block padding %1).</translation>
    </message>
    <message>
        <source>Truncated ZUL file (sample count, block %1).</source>
        <translation>Truncated ZUL file (sample count, block %1).</translation>
    </message>
    <message>
        <source>Implausible sample count (%1) in block %2; file likely corrupt.</source>
        <translation>Implausible sample count (%1) in block %2; file likely corrupt.</translation>
    </message>
    <message>
        <source>Truncated ZUL file (sample %1 in block %2).</source>
        <translation>Truncated ZUL file (sample %1 in block %2).</translation>
    </message>
    <message>
        <source>Cannot open file: %1</source>
        <translation>Cannot open file: %1</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine normale Datei</translation>
    </message>
</context>
<context>
    <name>MacroEditorDialog</name>
    <message>
        <source>Transmit parameters</source>
        <translation>Parameter senden</translation>
    </message>
    <message>
        <source>Receive parameters</source>
        <translation>Parameter empfangen</translation>
    </message>
    <message>
        <source>Receive measurement</source>
        <translation>Messung empfangen</translation>
    </message>
    <message>
        <source>Start new measurement</source>
        <translation>Neue Messung starten</translation>
    </message>
    <message>
        <source>Start measurement later</source>
        <translation>Messung später starten</translation>
    </message>
    <message>
        <source>VEK Clock set</source>
        <translation>VEK-Uhr stellen</translation>
    </message>
    <message>
        <source>Low-High delete</source>
        <translation>Alarm löschen</translation>
    </message>
    <message>
        <source>Stop saving</source>
        <translation>Speicherung unterbrechen</translation>
    </message>
    <message>
        <source>Continue saving</source>
        <translation>Speicherung fortsetzen</translation>
    </message>
    <message>
        <source>VEK on</source>
        <translation>VEK ein</translation>
    </message>
    <message>
        <source>VEK off</source>
        <translation>VEK aus</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Measurement</source>
        <translation>Messung</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>Alle Kanäle</translation>
    </message>
    <message>
        <source>Available functions</source>
        <translation>Verfügbare Funktionen</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>Channel code</source>
        <translation>Kanalkennung</translation>
    </message>
    <message>
        <source>Check macro</source>
        <translation>Makro prüfen</translation>
    </message>
    <message>
        <source>Choose whether this command applies to all channels or one channel.</source>
        <translation>Wählen Sie, ob dieser Befehl für alle Kanäle oder einen Kanal gilt.</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Firmware files (*.bin *.hex *.vek);;All files (*.*)</source>
        <translation>Firmware-Dateien (*.bin *.hex *.vek);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Firmware path</source>
        <translation>Firmware-Pfad</translation>
    </message>
    <message>
        <source>Issues</source>
        <translation>Probleme</translation>
    </message>
    <message>
        <source>Lower alarm limit</source>
        <translation>Alarmgrenze unten</translation>
    </message>
    <message>
        <source>Lower target</source>
        <translation>Sollgrenze unten</translation>
    </message>
    <message>
        <source>Macro editor</source>
        <translation>Makro-Editor</translation>
    </message>
    <message>
        <source>Macro sequence</source>
        <translation>Makroablauf</translation>
    </message>
    <message>
        <source>Measuring</source>
        <translation>Messtakt</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No additional parameters are required for this command.</source>
        <translation>Für diesen Befehl sind keine weiteren Parameter nötig.</translation>
    </message>
    <message>
        <source>No command selected</source>
        <translation>Kein Befehl ausgewählt</translation>
    </message>
    <message>
        <source>No macro check has been run yet.</source>
        <translation>Das Makro wurde noch nicht geprüft.</translation>
    </message>
    <message>
        <source>No serial ports found.</source>
        <translation>Keine COM-Ports gefunden.</translation>
    </message>
    <message>
        <source>No settings available.</source>
        <translation>Keine Einstellungen verfügbar.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Polling</source>
        <translation>Rollierend</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Refresh ports</source>
        <translation>COM-Ports aktualisieren</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Delta</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Saving within target limits</source>
        <translation>Speichern in Sollgrenzen</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Search commands</source>
        <translation>Befehle suchen</translation>
    </message>
    <message>
        <source>Select COM port.</source>
        <translation>COM-Port auswählen.</translation>
    </message>
    <message>
        <source>Select a step in the macro sequence.</source>
        <translation>Wählen Sie einen Schritt im Makroablauf.</translation>
    </message>
    <message>
        <source>Select firmware file</source>
        <translation>Firmware-Datei auswählen</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Start time must be in the future</source>
        <translation>Die Startzeit muss in der Zukunft liegen</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>Step settings</source>
        <translation>Schritteinstellungen</translation>
    </message>
    <message>
        <source>Stop:</source>
        <translation>Stopp:</translation>
    </message>
    <message>
        <source>Storage mode</source>
        <translation>Speichermodell</translation>
    </message>
    <message>
        <source>This command always applies to all channels.</source>
        <translation>Dieser Befehl gilt immer für alle Kanäle.</translation>
    </message>
    <message>
        <source>This command is executed once for the device.</source>
        <translation>Dieser Befehl wird einmal für das Gerät ausgeführt.</translation>
    </message>
    <message>
        <source>Upper alarm limit</source>
        <translation>Alarmgrenze oben</translation>
    </message>
    <message>
        <source>Upper target</source>
        <translation>Sollgrenze oben</translation>
    </message>
    <message>
        <source>VEK Update</source>
        <translation>VEK-Update</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This step has issues</source>
        <translation>Dieser Schritt hat Probleme</translation>
    </message>
    <message>
        <source>Step actions</source>
        <translation>Schrittaktionen</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Unsaved macro</source>
        <translation>Nicht gespeichertes Makro</translation>
    </message>
    <message>
        <source>The current macro has unsaved changes. Discard them?</source>
        <translation>Das aktuelle Makro hat nicht gespeicherte Änderungen. Verwerfen?</translation>
    </message>
    <message>
        <source>Step %1 (%2): </source>
        <translation>Schritt %1 (%2): </translation>
    </message>
    <message>
        <source>channel is not selected.</source>
        <translation>Kanal ist nicht markiert.</translation>
    </message>
    <message>
        <source>channel code is empty.</source>
        <translation>Kanalkennung ist leer.</translation>
    </message>
    <message>
        <source>parameter name is empty.</source>
        <translation>Parametername ist leer.</translation>
    </message>
    <message>
        <source>start or stop time is invalid.</source>
        <translation>Start- oder Stoppzeit ist ungültig.</translation>
    </message>
    <message>
        <source>start time must be in the future.</source>
        <translation>Startzeit muss in der Zukunft liegen.</translation>
    </message>
    <message>
        <source>stop time must be later than start time.</source>
        <translation>Stoppzeit muss nach der Startzeit liegen.</translation>
    </message>
    <message>
        <source>firmware path is empty.</source>
        <translation>Firmware-Pfad ist leer.</translation>
    </message>
    <message>
        <source>firmware file does not exist.</source>
        <translation>Firmware-Datei existiert nicht.</translation>
    </message>
    <message>
        <source>Macro sequence is empty.</source>
        <translation>Der Makroablauf ist leer.</translation>
    </message>
    <message>
        <source>%1 issue(s)</source>
        <translation>%1 Problem(e)</translation>
    </message>
    <message>
        <source>No issues found.</source>
        <translation>Keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>No issues found. The macro is ready to run.</source>
        <translation>Keine Probleme gefunden. Das Makro kann ausgeführt werden.</translation>
    </message>
    <message>
        <source>Running...</source>
        <translation>Läuft...</translation>
    </message>
    <message>
        <source>Open macro</source>
        <translation>Makro öffnen</translation>
    </message>
    <message>
        <source>Save macro</source>
        <translation>Makro speichern</translation>
    </message>
    <message>
        <source>Could not write macro file:
%1</source>
        <translation>Die Makrodatei konnte nicht geschrieben werden:
%1</translation>
    </message>
    <message>
        <source>Could not open macro file:
%1</source>
        <translation>Die Makrodatei konnte nicht geöffnet werden:
%1</translation>
    </message>
    <message>
        <source>%1 step(s) with unknown commands were skipped.</source>
        <translation>%1 Schritt(e) mit unbekannten Befehlen wurden übersprungen.</translation>
    </message>
    <message>
        <source>Macro files (*.mcx);;All files (*.*)</source>
        <translation>Makrodateien (*.mcx);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Es ist keine normale Datei.</translation>
    </message>
    <message>
        <source>The macro holds %1 steps; at most %2 steps can be opened.</source>
        <translation>Das Makro enthält %1 Schritte; höchstens %2 Schritte können geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>MailImport</name>
    <message>
        <source>No project selected for mail import.</source>
        <translation>Für den Mail-Import ist kein Projekt markiert.</translation>
    </message>
    <message>
        <source>Mail import</source>
        <translation>Mail-Import</translation>
    </message>
    <message>
        <source>Failed to read downloaded VEK: %1</source>
        <translation>Die heruntergeladene VEK-Datei konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Failed to create device folder: %1</source>
        <translation>Geräteordner konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Failed to create channel folder: %1</source>
        <translation>Kanalordner konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Failed to replace existing VEK: %1</source>
        <translation>Vorhandene VEK-Datei konnte nicht ersetzt werden: %1</translation>
    </message>
    <message>
        <source>Failed to copy VEK to: %1</source>
        <translation>VEK-Datei konnte nicht kopiert werden nach: %1</translation>
    </message>
    <message>
        <source>Recovered mail imports on startup: %1.</source>
        <translation>Beim Start wiederhergestellte Mail-Importe: %1.</translation>
    </message>
</context>
<context>
    <name>MailSyncScheduler</name>
    <message>
        <source>Mail settings are incomplete. Fill host, login and password first.</source>
        <translation>Die Mail-Einstellungen sind unvollständig. Bitte zuerst Host, Login und Passwort eintragen.</translation>
    </message>
    <message>
        <source>Mail sync ended without a result.</source>
        <translation>Der Mail-Abruf endete ohne Ergebnis.</translation>
    </message>
    <message>
        <source>Mail sync failed: %1</source>
        <translation>Mail-Abruf fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source> Imported into project: %1.</source>
        <translation> In das Projekt importiert: %1.</translation>
    </message>
    <message>
        <source> Updated existing measurements: %1.</source>
        <translation> Vorhandene Messungen aktualisiert: %1.</translation>
    </message>
    <message>
        <source> Files were downloaded to %1.</source>
        <translation> Die Dateien wurden nach %1 heruntergeladen.</translation>
    </message>
    <message>
        <source>Mail import finished</source>
        <translation>Mail-Import abgeschlossen</translation>
    </message>
    <message>
        <source>Downloaded: %1
Imported: %2
Updated existing: %3
Errors: %4</source>
        <translation>Heruntergeladen: %1
Importiert: %2
Vorhandene aktualisiert: %3
Fehler: %4</translation>
    </message>
    <message>
        <source>Imported:</source>
        <translation>Importiert:</translation>
    </message>
    <message>
        <source>Updated:</source>
        <translation>Aktualisiert:</translation>
    </message>
    <message>
        <source>Errors:</source>
        <translation>Fehler:</translation>
    </message>
    <message>
        <source>Downloaded %1 .vek file(s).</source>
        <translation>%1 .vek-Datei(en) heruntergeladen.</translation>
    </message>
    <message>
        <source>Messages scanned, but no .vek attachments were found.</source>
        <translation>Nachrichten durchsucht, aber keine .vek-Anhänge gefunden.</translation>
    </message>
    <message>
        <source>No new .vek attachments found.</source>
        <translation>Keine neuen .vek-Anhänge gefunden.</translation>
    </message>
    <message>
        <source>Another running instance fetches the mail.</source>
        <translation>Eine andere laufende Instanz ruft die Mails ab.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Channel %1 (%2)</source>
        <translation>Kanal %1 (%2)</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Copy into map</source>
        <translation>In Ordner kopieren</translation>
    </message>
    <message>
        <source>VEK</source>
        <translation>VEK</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Delete all measurements ...</source>
        <translation>Alle Messungen löschen ...</translation>
    </message>
    <message>
        <source>Delete marked measurements ...</source>
        <translation>Markierte Messungen löschen ...</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Export to CSV</source>
        <translation>Als CSV exportieren</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>Anhängen</translation>
    </message>
    <message>
        <source>Import *.Vek file</source>
        <translation>*.VEK-Datei importieren</translation>
    </message>
    <message>
        <source>Migrate from PyxWin III...</source>
        <translation>Aus PyxWin III migrieren...</translation>
    </message>
    <message>
        <source>Copy all measurements ...</source>
        <translation>Alle Messungen kopieren ...</translation>
    </message>
    <message>
        <source>Copy marked measurements ...</source>
        <translation>Markierte Messungen kopieren ...</translation>
    </message>
    <message>
        <source>Receive parameters</source>
        <translation>Parameter empfangen</translation>
    </message>
    <message>
        <source>Transmit parameters</source>
        <translation>Parameter senden</translation>
    </message>
    <message>
        <source>Receive measurement data (current channel)</source>
        <translation>Messdaten empfangen (aktueller Kanal)</translation>
    </message>
    <message>
        <source>Receive measurement data (all channels)</source>
        <translation>Messdaten empfangen (alle Kanäle)</translation>
    </message>
    <message>
        <source>Start new measurement immediately</source>
        <translation>Neue Messung sofort starten</translation>
    </message>
    <message>
        <source>Start new measurement later ...</source>
        <translation>Neue Messung später starten ...</translation>
    </message>
    <message>
        <source>Interrupt storage</source>
        <translation>Speicherung unterbrechen</translation>
    </message>
    <message>
        <source>Continue storage</source>
        <translation>Speicherung fortsetzen</translation>
    </message>
    <message>
        <source>Zero point setting</source>
        <translation>Nullpunkt setzen</translation>
    </message>
    <message>
        <source>Reference comparison</source>
        <translation>Referenzabgleich</translation>
    </message>
    <message>
        <source>Delete alarm (Low-High delete)</source>
        <translation>Alarm löschen (Low/High)</translation>
    </message>
    <message>
        <source>VEK clock set</source>
        <translation>VEK-Uhr stellen</translation>
    </message>
    <message>
        <source>VEK on</source>
        <translation>VEK ein</translation>
    </message>
    <message>
        <source>VEK off</source>
        <translation>VEK aus</translation>
    </message>
    <message>
        <source>Firmware-Update ...</source>
        <translation>Firmware-Update ...</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Gitter</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Delta</translation>
    </message>
    <message>
        <source>Target limits</source>
        <translation>Sollgrenzen</translation>
    </message>
    <message>
        <source>Curves overlapping</source>
        <translation>Kurven überlagert</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom basic setting</source>
        <translation>Zoom-Grundeinstellung</translation>
    </message>
    <message>
        <source>Macro-editor</source>
        <translation>Makro-Editor</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Display configuration...</source>
        <translation>Anzeigekonfiguration...</translation>
    </message>
    <message>
        <source>Display restrictions...</source>
        <translation>Anzeigebeschränkungen...</translation>
    </message>
    <message>
        <source>Language...</source>
        <translation>Sprache...</translation>
    </message>
    <message>
        <source>About Merovan</source>
        <translation>Über Merovan</translation>
    </message>
    <message>
        <source>Check update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Zero line</source>
        <translation>Nulllinie</translation>
    </message>
    <message>
        <source>Open log folder</source>
        <translation>Protokollordner öffnen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Germany</source>
        <translation>Deutschland</translation>
    </message>
    <message>
        <source>Developed using Qt under the GNU Lesser General Public License version 3 (LGPLv3).</source>
        <translation>Entwickelt mit Qt unter der GNU Lesser General Public License Version 3 (LGPLv3).</translation>
    </message>
    <message>
        <source>Qt Licensing</source>
        <translation>Qt-Lizenzierung</translation>
    </message>
    <message>
        <source>Obligations of the GPL and LGPL</source>
        <translation>Pflichten aus GPL und LGPL</translation>
    </message>
    <message>
        <source>COM:</source>
        <translation>COM:</translation>
    </message>
    <message>
        <source>VEK communication port</source>
        <translation>COM-Port des VEK</translation>
    </message>
    <message>
        <source>Bluetooth</source>
        <translation>Bluetooth</translation>
    </message>
    <message>
        <source>Select COM port</source>
        <translation>COM-Port auswählen</translation>
    </message>
    <message>
        <source>%1 (not found)</source>
        <translation>%1 (nicht gefunden)</translation>
    </message>
    <message>
        <source>No serial ports found.</source>
        <translation>Keine COM-Ports gefunden.</translation>
    </message>
    <message>
        <source>Select COM port:</source>
        <translation>COM-Port auswählen:</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>The selected language has been saved. Restart Merovan to apply it everywhere.</source>
        <translation>Die gewählte Sprache wurde gespeichert. Starten Sie Merovan neu, um sie überall anzuwenden.</translation>
    </message>
    <message>
        <source>Select color</source>
        <translation>Farbe auswählen</translation>
    </message>
    <message>
        <source>Change color...</source>
        <translation>Farbe ändern...</translation>
    </message>
    <message>
        <source>Delete marked measurement</source>
        <translation>Markierte Messung löschen</translation>
    </message>
    <message>
        <source>Delete all measurement</source>
        <translation>Alle Messungen löschen</translation>
    </message>
    <message>
        <source>%1
Removing folder: %2</source>
        <translation>%1
Ordner wird entfernt: %2</translation>
    </message>
    <message>
        <source>%1
Removing file: %2</source>
        <translation>%1
Datei wird entfernt: %2</translation>
    </message>
    <message>
        <source>Delete marked measurements</source>
        <translation>Markierte Messungen löschen</translation>
    </message>
    <message>
        <source>Preparing delete...</source>
        <translation>Löschen wird vorbereitet...</translation>
    </message>
    <message>
        <source>Delete marked</source>
        <translation>Markierte löschen</translation>
    </message>
    <message>
        <source>Delete marked measurements, channels and device folders?</source>
        <translation>Markierte Messungen, Kanäle und Geräteordner löschen?</translation>
    </message>
    <message>
        <source>Deleting marked measurements...</source>
        <translation>Markierte Messungen werden gelöscht...</translation>
    </message>
    <message>
        <source>Deleting empty channel folders...</source>
        <translation>Leere Kanalordner werden gelöscht...</translation>
    </message>
    <message>
        <source>Deleting marked channels...</source>
        <translation>Markierte Kanäle werden gelöscht...</translation>
    </message>
    <message>
        <source>Deleting marked devices...</source>
        <translation>Markierte Geräte werden gelöscht...</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Marked items deleted.

%1</source>
        <translation>Markierte Einträge gelöscht.

%1</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Some items could not be deleted.

%1</source>
        <translation>Einige Einträge konnten nicht gelöscht werden.

%1</translation>
    </message>
    <message>
        <source>Deleting all measurements...</source>
        <translation>Alle Messungen werden gelöscht...</translation>
    </message>
    <message>
        <source>Delete all</source>
        <translation>Alle löschen</translation>
    </message>
    <message>
        <source>%1 is not a project folder of its own. Nothing was deleted.

%2</source>
        <translation>%1 ist kein eigener Projektordner. Es wurde nichts gelöscht.

%2</translation>
    </message>
    <message>
        <source>Delete ALL measurements in project?

%1</source>
        <translation>ALLE Messungen im Projekt löschen?

%1</translation>
    </message>
    <message>
        <source>Delete all measurements</source>
        <translation>Alle Messungen löschen</translation>
    </message>
    <message>
        <source>All measurements deleted.

%1</source>
        <translation>Alle Messungen gelöscht.

%1</translation>
    </message>
    <message>
        <source>Receive measurement</source>
        <translation>Messung empfangen</translation>
    </message>
    <message>
        <source>Start new measurement</source>
        <translation>Neue Messung starten</translation>
    </message>
    <message>
        <source>Start measurement later</source>
        <translation>Messung später starten</translation>
    </message>
    <message>
        <source>VEK Clock set</source>
        <translation>VEK-Uhr stellen</translation>
    </message>
    <message>
        <source>Low-High delete</source>
        <translation>Alarm löschen</translation>
    </message>
    <message>
        <source>Stop saving</source>
        <translation>Speicherung unterbrechen</translation>
    </message>
    <message>
        <source>Continue saving</source>
        <translation>Speicherung fortsetzen</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>Run macro</source>
        <translation>Makro ausführen</translation>
    </message>
    <message>
        <source>Running...</source>
        <translation>Läuft...</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Completed with issues</source>
        <translation>Mit Problemen abgeschlossen</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Macro sequence is empty.</source>
        <translation>Der Makroablauf ist leer.</translation>
    </message>
    <message>
        <source>Firmware Update is not available.</source>
        <translation>Firmware-Update ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Firmware Update cannot be run from the macro editor yet. The current Qt backend has no firmware loading implementation.</source>
        <translation>Das Firmware-Update kann noch nicht aus dem Makro-Editor ausgeführt werden. Das aktuelle Qt-Backend kann noch keine Firmware laden.</translation>
    </message>
    <message>
        <source>Transmit parameters is not available.</source>
        <translation>Parameter senden ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Transmit parameters from macro values is not available yet. Use the regular Transmit parameters command until parameter mapping is implemented.</source>
        <translation>Parameter aus Makrowerten zu senden ist noch nicht verfügbar. Bitte den normalen Befehl Parameter senden verwenden, bis die Zuordnung der Parameter umgesetzt ist.</translation>
    </message>
    <message>
        <source>Warning!
Starting a new measurement will delete data from the device.</source>
        <translation>Achtung!
Der Start einer neuen Messung löscht Daten auf dem Gerät.</translation>
    </message>
    <message>
        <source>No checked project found.</source>
        <translation>Kein markiertes Projekt gefunden.</translation>
    </message>
    <message>
        <source>Select COM port.</source>
        <translation>COM-Port auswählen.</translation>
    </message>
    <message>
        <source>Low-High delete refresh</source>
        <translation>Alarm löschen: aktualisieren</translation>
    </message>
    <message>
        <source>Unsupported macro command: %1</source>
        <translation>Nicht unterstützter Makrobefehl: %1</translation>
    </message>
    <message>
        <source>Step %1/%2: Receive parameters</source>
        <translation>Schritt %1/%2: Parameter empfangen</translation>
    </message>
    <message>
        <source>Step %1/%2: %3</source>
        <translation>Schritt %1/%2: %3</translation>
    </message>
    <message>
        <source>Step %1/%2: sending %3</source>
        <translation>Schritt %1/%2: %3 wird gesendet</translation>
    </message>
    <message>
        <source>Step %1/%2: Start measurement later</source>
        <translation>Schritt %1/%2: Messung später starten</translation>
    </message>
    <message>
        <source>Step %1/%2: VEK Clock set</source>
        <translation>Schritt %1/%2: VEK-Uhr stellen</translation>
    </message>
    <message>
        <source>Cannot open port %1</source>
        <translation>Port %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1 failed:
%2</source>
        <translation>%1 fehlgeschlagen:
%2</translation>
    </message>
    <message>
        <source>Start measurement later failed:
%1</source>
        <translation>Messung später starten fehlgeschlagen:
%1</translation>
    </message>
    <message>
        <source>VEK Clock set failed:
%1</source>
        <translation>VEK-Uhr stellen fehlgeschlagen:
%1</translation>
    </message>
    <message>
        <source>Receive measurement: %1 is not the channel checked in the project tree.</source>
        <translation>Messung empfangen: %1 ist nicht der im Projektbaum markierte Kanal.</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>CSV-Export</translation>
    </message>
    <message>
        <source>The VEK will be set to the current PC time.</source>
        <translation>Die Uhr des VEK wird auf die aktuelle PC-Zeit gestellt.</translation>
    </message>
    <message>
        <source>Current PC-time:
%1</source>
        <translation>Aktuelle PC-Zeit:
%1</translation>
    </message>
    <message>
        <source>Cannot read channel file:
%1</source>
        <translation>Die Kanaldatei kann nicht gelesen werden:
%1</translation>
    </message>
    <message>
        <source>Please select a project in the project tree.</source>
        <translation>Bitte im Projektbaum ein Projekt markieren.</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Wird vorbereitet...</translation>
    </message>
    <message>
        <source>Done.
Device: %1 (%2)
Channels saved: %3</source>
        <translation>Fertig.
Gerät: %1 (%2)
Gespeicherte Kanäle: %3</translation>
    </message>
    <message>
        <source>Select exactly one channel.</source>
        <translation>Bitte genau einen Kanal markieren.</translation>
    </message>
    <message>
        <source>Updating interface...</source>
        <translation>Oberfläche wird aktualisiert...</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Measurement data received successfully.</source>
        <translation>Messdaten erfolgreich empfangen.</translation>
    </message>
    <message>
        <source>Measurement data received successfully.

BIN saved:
%1</source>
        <translation>Messdaten erfolgreich empfangen.

BIN-Datei gespeichert:
%1</translation>
    </message>
    <message>
        <source>Finished with issues. Saved channels: %1</source>
        <translation>Mit Problemen abgeschlossen. Gespeicherte Kanäle: %1</translation>
    </message>
    <message>
        <source>Finished.
Saved channels: %1

Some channels could not be received.</source>
        <translation>Abgeschlossen.
Gespeicherte Kanäle: %1

Einige Kanäle konnten nicht empfangen werden.</translation>
    </message>
    <message>
        <source>Measurement data received successfully. Saved channels: %1</source>
        <translation>Messdaten erfolgreich empfangen. Gespeicherte Kanäle: %1</translation>
    </message>
    <message>
        <source>Measurement data received successfully.

Saved channels: %1</source>
        <translation>Messdaten erfolgreich empfangen.

Gespeicherte Kanäle: %1</translation>
    </message>
    <message>
        <source>No channels were received.</source>
        <translation>Es wurden keine Kanäle empfangen.</translation>
    </message>
    <message>
        <source>Print graph</source>
        <translation>Diagramm drucken</translation>
    </message>
    <message>
        <source>Loading project data...</source>
        <translation>Projektdaten werden geladen...</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Es wird nach Updates gesucht...</translation>
    </message>
    <message>
        <source>Expanding project %1...</source>
        <translation>Projekt %1 wird aufgeklappt...</translation>
    </message>
    <message>
        <source>Select exactly one measurement first.</source>
        <translation>Bitte zuerst genau eine Messung auswählen.</translation>
    </message>
    <message>
        <source>The measurement holds %1 samples. Its clipboard text takes a while to build and needs much memory.

Copy it anyway?</source>
        <translation>Die Messung enthält %1 Messwerte. Der Text für die Zwischenablage braucht eine Weile und viel Speicher.

Trotzdem kopieren?</translation>
    </message>
    <message>
        <source>Could not read measurement data:
%1</source>
        <translation>Die Messdaten konnten nicht gelesen werden:
%1</translation>
    </message>
    <message>
        <source>Clipboard is not available.</source>
        <translation>Die Zwischenablage ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>Diagramm</translation>
    </message>
    <message>
        <source>Channel code</source>
        <translation>Kanalkennung</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Cannot determine the channel address:
channel code %1 is not between 1 and %2, the number of channels of the device.</source>
        <translation>Die Kanaladresse kann nicht bestimmt werden:
Die Kanalkennung %1 liegt nicht zwischen 1 und %2, der Anzahl der Kanäle des Geräts.</translation>
    </message>
    <message>
        <source>No free file name for %1</source>
        <translation>Kein freier Dateiname für %1</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>No measurement data stored.</source>
        <translation>Keine Messdaten gespeichert.</translation>
    </message>
    <message>
        <source>Reading device state...</source>
        <translation>Gerätestatus wird gelesen...</translation>
    </message>
    <message>
        <source>Reading selected channel state...</source>
        <translation>Status des markierten Kanals wird gelesen...</translation>
    </message>
    <message>
        <source>Receiving measurement data...</source>
        <translation>Messdaten werden empfangen...</translation>
    </message>
    <message>
        <source>Receiving measurement data...
Received %1 frames, %2 KB</source>
        <translation>Messdaten werden empfangen...
Empfangen: %1 Blöcke, %2 KB</translation>
    </message>
    <message>
        <source>Receive measurement data failed:
%1</source>
        <translation>Messdaten empfangen fehlgeschlagen:
%1</translation>
    </message>
    <message>
        <source>Saving files...</source>
        <translation>Dateien werden gespeichert...</translation>
    </message>
    <message>
        <source>Cannot create/find device folder:
%1</source>
        <translation>Der Geräteordner kann nicht angelegt oder gefunden werden:
%1</translation>
    </message>
    <message>
        <source>Reading channel %1...</source>
        <translation>Kanal %1 wird gelesen...</translation>
    </message>
    <message>
        <source>Channel %1: %2</source>
        <translation>Kanal %1: %2</translation>
    </message>
    <message>
        <source>Channel %1: cannot create folder</source>
        <translation>Kanal %1: Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Receiving measurement data for channel %1...</source>
        <translation>Messdaten für Kanal %1 werden empfangen...</translation>
    </message>
    <message>
        <source>Receiving measurement data for channel %1...
Received %2 frames, %3 KB</source>
        <translation>Messdaten für Kanal %1 werden empfangen...
Empfangen: %2 Blöcke, %3 KB</translation>
    </message>
    <message>
        <source>Channel %1: no free file name for %2</source>
        <translation>Kanal %1: kein freier Dateiname für %2</translation>
    </message>
    <message>
        <source>Channel %1: cannot write %2</source>
        <translation>Kanal %1: %2 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Reading global status (0x0102)...</source>
        <translation>Globaler Status wird gelesen (0x0102)...</translation>
    </message>
    <message>
        <source>Reading GSM-Parameter (0x010B)...</source>
        <translation>GSM-Parameter werden gelesen (0x010B)...</translation>
    </message>
    <message>
        <source>Reading global parameters (0x0103)...</source>
        <translation>Globale Parameter werden gelesen (0x0103)...</translation>
    </message>
    <message>
        <source>Reading global configuration (0x0104)...</source>
        <translation>Globale Konfiguration wird gelesen (0x0104)...</translation>
    </message>
    <message>
        <source>Reading channel %1 status (0x0106)...</source>
        <translation>Kanalstatus von Kanal %1 wird gelesen (0x0106)...</translation>
    </message>
    <message>
        <source>Reading channel %1 status detail (0x010C)...</source>
        <translation>Kanalstatus-Details von Kanal %1 werden gelesen (0x010C)...</translation>
    </message>
    <message>
        <source>Reading channel %1 parameters (0x010A)...</source>
        <translation>Parameter von Kanal %1 werden gelesen (0x010A)...</translation>
    </message>
    <message>
        <source>Reading channel %1 calibration (0x0108)...</source>
        <translation>Kalibrierung von Kanal %1 wird gelesen (0x0108)...</translation>
    </message>
    <message>
        <source>Opening serial port...</source>
        <translation>COM-Port wird geöffnet...</translation>
    </message>
    <message>
        <source>Creating device folder...</source>
        <translation>Geräteordner wird angelegt...</translation>
    </message>
    <message>
        <source>Cannot create device folder:
%1</source>
        <translation>Der Geräteordner kann nicht angelegt werden:
%1</translation>
    </message>
    <message>
        <source>Saving channel %1 parameters...</source>
        <translation>Parameter von Kanal %1 werden gespeichert...</translation>
    </message>
    <message>
        <source>Channels %1 and %2 of the device report the same channel code %3; channel %2 was not saved.</source>
        <translation>Die Kanäle %1 und %2 des Geräts melden dieselbe Kanalkennung %3; Kanal %2 wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Cannot create channel folder:
%1</source>
        <translation>Der Kanalordner kann nicht angelegt werden:
%1</translation>
    </message>
    <message>
        <source>Reading 0x%1...</source>
        <translation>0x%1 wird gelesen...</translation>
    </message>
    <message>
        <source>Pre-read command 0x%1 failed:</source>
        <translation>Vorab-Lesebefehl 0x%1 fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Reading device parameters...</source>
        <translation>Geräteparameter werden gelesen...</translation>
    </message>
    <message>
        <source>Saving of the measurement data will be stopped. You must now
 depressurize the VEK.
Attention: If the VEK is not depressurized, you will receive
 incorrect measurement readings.</source>
        <translation>Die Speicherung der Messdaten wird unterbrochen. Der VEK muss jetzt
 drucklos gemacht werden.
Achtung: Wenn der VEK nicht drucklos ist, erhalten Sie
 falsche Messwerte.</translation>
    </message>
    <message>
        <source>Sending zero point command (0x020F) to channel 0x%1...</source>
        <translation>Nullpunktbefehl (0x020F) wird an Kanal 0x%1 gesendet...</translation>
    </message>
    <message>
        <source>Sending continue measurement command (0x020D)...</source>
        <translation>Befehl Speicherung fortsetzen (0x020D) wird gesendet...</translation>
    </message>
    <message>
        <source>Zero point command failed:</source>
        <translation>Nullpunktbefehl fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Saving of the measurement data was resumed.</source>
        <translation>Die Speicherung der Messdaten wurde fortgesetzt.</translation>
    </message>
    <message>
        <source>Saving of the measurement data could not be resumed.</source>
        <translation>Die Speicherung der Messdaten konnte nicht fortgesetzt werden.</translation>
    </message>
    <message>
        <source>You can now put the VEK back under pressure.
Saving of the measurement data will resume.</source>
        <translation>Der VEK kann jetzt wieder unter Druck gesetzt werden.
Die Speicherung der Messdaten wird fortgesetzt.</translation>
    </message>
    <message>
        <source>Resume measurement command failed:</source>
        <translation>Befehl Speicherung fortsetzen fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Zero point setting completed successfully.</source>
        <translation>Nullpunkt erfolgreich gesetzt.</translation>
    </message>
    <message>
        <source>The channel&apos;s calibration has no usable range:
%1</source>
        <translation>Die Kalibrierung des Kanals hat keinen brauchbaren Bereich:
%1</translation>
    </message>
    <message>
        <source>Please enter new reference value: 
 %1 %2 %3</source>
        <translation>Bitte neuen Referenzwert eingeben: 
 %1 %2 %3</translation>
    </message>
    <message>
        <source>Enter value</source>
        <translation>Wert eingeben</translation>
    </message>
    <message>
        <source>Sending reference comparison command (0x0200) to channel 0x%1...</source>
        <translation>Befehl Referenzabgleich (0x0200) wird an Kanal 0x%1 gesendet...</translation>
    </message>
    <message>
        <source>Reference comparison command failed:</source>
        <translation>Befehl Referenzabgleich fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Reference comparison completed successfully.</source>
        <translation>Referenzabgleich erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Step 1/2: </source>
        <translation>Schritt 1/2: </translation>
    </message>
    <message>
        <source>Sending alarm delete command (0x0221) to channel 0x%1...</source>
        <translation>Befehl Alarm löschen (0x0221) wird an Kanal 0x%1 gesendet...</translation>
    </message>
    <message>
        <source>Alarm delete command (0x0221) failed:</source>
        <translation>Befehl Alarm löschen (0x0221) fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Step 2/2: </source>
        <translation>Schritt 2/2: </translation>
    </message>
    <message>
        <source>Sending next VEK command (0x0211) to channel 0x%1...</source>
        <translation>Befehl Nächster VEK (0x0211) wird an Kanal 0x%1 gesendet...</translation>
    </message>
    <message>
        <source>Next VEK command (0x0211) failed:</source>
        <translation>Befehl Nächster VEK (0x0211) fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Delete alarm completed successfully.</source>
        <translation>Alarm erfolgreich gelöscht.</translation>
    </message>
    <message>
        <source>Enter a value.</source>
        <translation>Bitte einen Wert eingeben.</translation>
    </message>
    <message>
        <source>Invalid number.</source>
        <translation>Ungültige Zahl.</translation>
    </message>
    <message>
        <source>Value must be in range %1 ... %2 %3.</source>
        <translation>Der Wert muss im Bereich %1 ... %2 %3 liegen.</translation>
    </message>
    <message>
        <source>Cannot rename device folder:
%1
-&gt;
%2</source>
        <translation>Der Geräteordner kann nicht umbenannt werden:
%1
-&gt;
%2</translation>
    </message>
    <message>
        <source>Target channel folder already exists:
%1</source>
        <translation>Der Zielordner des Kanals existiert bereits:
%1</translation>
    </message>
    <message>
        <source>Cannot move channel folder:
%1
-&gt;
%2</source>
        <translation>Der Kanalordner kann nicht verschoben werden:
%1
-&gt;
%2</translation>
    </message>
    <message>
        <source>Cannot rename channel folder:
%1
-&gt;
%2</source>
        <translation>Der Kanalordner kann nicht umbenannt werden:
%1
-&gt;
%2</translation>
    </message>
    <message>
        <source>Target channel folder belongs to another channel:
%1</source>
        <translation>Der Zielordner des Kanals gehört zu einem anderen Kanal:
%1</translation>
    </message>
    <message>
        <source>Cannot replace existing DeviceParams.vek:
%1</source>
        <translation>Die vorhandene DeviceParams.vek kann nicht ersetzt werden:
%1</translation>
    </message>
    <message>
        <source>Invalid values in fields:
- %1</source>
        <translation>Ungültige Werte in den Feldern:
- %1</translation>
    </message>
    <message>
        <source>Average factor</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Measurement place number</source>
        <translation>Messortnummer</translation>
    </message>
    <message>
        <source>Lower alarm limit</source>
        <translation>Alarmgrenze unten</translation>
    </message>
    <message>
        <source>Measuring rate</source>
        <translation>Messtakt</translation>
    </message>
    <message>
        <source>Upper target limit</source>
        <translation>Sollgrenze oben</translation>
    </message>
    <message>
        <source>Lower target limit</source>
        <translation>Sollgrenze unten</translation>
    </message>
    <message>
        <source>Upper alarm limit</source>
        <translation>Alarmgrenze oben</translation>
    </message>
    <message>
        <source>Parameters table is empty.</source>
        <translation>Die Parametertabelle ist leer.</translation>
    </message>
    <message>
        <source>No editable changes to transmit.</source>
        <translation>Keine Änderungen zum Senden.</translation>
    </message>
    <message>
        <source>Reading 0x0106 / 0x010C / 0x010A / 0x0108...</source>
        <translation>0x0106 / 0x010C / 0x010A / 0x0108 werden gelesen...</translation>
    </message>
    <message>
        <source>Sending global parameters (0x0205)...</source>
        <translation>Globale Parameter werden gesendet (0x0205)...</translation>
    </message>
    <message>
        <source>Global parameter transmit failed:
%1

Details:
%2</source>
        <translation>Senden der globalen Parameter fehlgeschlagen:
%1

Details:
%2</translation>
    </message>
    <message>
        <source>Sending channel parameters (0x020A) to channel 0x%1...</source>
        <translation>Kanalparameter (0x020A) werden an Kanal 0x%1 gesendet...</translation>
    </message>
    <message>
        <source>Channel parameter transmit failed:
%1

Details:
%2</source>
        <translation>Senden der Kanalparameter fehlgeschlagen:
%1

Details:
%2</translation>
    </message>
    <message>
        <source>Refreshing 0x%1...</source>
        <translation>0x%1 wird aktualisiert...</translation>
    </message>
    <message>
        <source>Refreshing 0x0106 / 0x010C / 0x010A / 0x0108...</source>
        <translation>0x0106 / 0x010C / 0x010A / 0x0108 werden aktualisiert...</translation>
    </message>
    <message>
        <source>Renaming folders...</source>
        <translation>Ordner werden umbenannt...</translation>
    </message>
    <message>
        <source>Transmit parameters completed successfully.</source>
        <translation>Parameter erfolgreich gesendet.</translation>
    </message>
    <message>
        <source>Sending start new measurement command...</source>
        <translation>Befehl Neue Messung starten wird gesendet...</translation>
    </message>
    <message>
        <source>Start new measurement completed successfully.</source>
        <translation>Neue Messung erfolgreich gestartet.</translation>
    </message>
    <message>
        <source>Start new measurement failed</source>
        <translation>Neue Messung starten fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending interrupt storage command...</source>
        <translation>Befehl Speicherung unterbrechen wird gesendet...</translation>
    </message>
    <message>
        <source>Interrupt storage completed successfully.</source>
        <translation>Speicherung erfolgreich unterbrochen.</translation>
    </message>
    <message>
        <source>Interrupt storage failed</source>
        <translation>Speicherung unterbrechen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending continue storage command...</source>
        <translation>Befehl Speicherung fortsetzen wird gesendet...</translation>
    </message>
    <message>
        <source>Continue storage completed successfully.</source>
        <translation>Speicherung erfolgreich fortgesetzt.</translation>
    </message>
    <message>
        <source>Continue storage failed</source>
        <translation>Speicherung fortsetzen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending powersave off command...</source>
        <translation>Befehl Energiesparen aus wird gesendet...</translation>
    </message>
    <message>
        <source>Powersave off completed successfully.</source>
        <translation>Energiesparen erfolgreich ausgeschaltet.</translation>
    </message>
    <message>
        <source>Powersave off failed</source>
        <translation>Energiesparen aus fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending powersave on command...</source>
        <translation>Befehl Energiesparen ein wird gesendet...</translation>
    </message>
    <message>
        <source>Powersave on completed successfully.</source>
        <translation>Energiesparen erfolgreich eingeschaltet.</translation>
    </message>
    <message>
        <source>Powersave on failed</source>
        <translation>Energiesparen ein fehlgeschlagen</translation>
    </message>
    <message>
        <source>Reading current device state...</source>
        <translation>Aktueller Gerätestatus wird gelesen...</translation>
    </message>
    <message>
        <source>Reading updated device state...</source>
        <translation>Neuer Gerätestatus wird gelesen...</translation>
    </message>
    <message>
        <source>VEK-clock set</source>
        <translation>VEK-Uhr stellen</translation>
    </message>
    <message>
        <source>VEK clock set completed successfully.</source>
        <translation>VEK-Uhr erfolgreich gestellt.</translation>
    </message>
    <message>
        <source>Sending current PC time:
%1</source>
        <translation>Aktuelle PC-Zeit wird gesendet:
%1</translation>
    </message>
    <message>
        <source>VEK clock set failed</source>
        <translation>VEK-Uhr stellen fehlgeschlagen</translation>
    </message>
    <message>
        <source>The begin of the measurement must lie in the future.</source>
        <translation>Der Beginn der Messung muss in der Zukunft liegen.</translation>
    </message>
    <message>
        <source>The end of the measurement must lie after its begin.</source>
        <translation>Das Ende der Messung muss nach ihrem Beginn liegen.</translation>
    </message>
    <message>
        <source>Start measurement later completed successfully.</source>
        <translation>Späterer Messstart erfolgreich eingestellt.</translation>
    </message>
    <message>
        <source>Start measurement later failed</source>
        <translation>Messung später starten fehlgeschlagen</translation>
    </message>
    <message>
        <source>Reading GSM status (0x010B)...</source>
        <translation>GSM-Status wird gelesen (0x010B)...</translation>
    </message>
    <message>
        <source>Append measurements</source>
        <translation>Messungen anhängen</translation>
    </message>
    <message>
        <source>Scanning measurements...
%1 of %2</source>
        <translation>Messungen werden durchsucht...
%1 von %2</translation>
    </message>
    <message>
        <source>Cannot read measurement: %1</source>
        <translation>Messung kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Cannot open measurement: %1</source>
        <translation>Messung kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Cannot write merged file: %1</source>
        <translation>Zusammengeführte Datei kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>Appending measurements...
%1 of %2, %3 of %4 (%5)</source>
        <translation>Messungen werden angehängt...
%1 von %2, %3 von %4 (%5)</translation>
    </message>
    <message>
        <source>Cannot create merged file: %1</source>
        <translation>Zusammengeführte Datei kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Cannot delete source measurement: %1</source>
        <translation>Ausgangsmessung kann nicht gelöscht werden: %1</translation>
    </message>
    <message>
        <source>Preparing append...</source>
        <translation>Anhängen wird vorbereitet...</translation>
    </message>
    <message>
        <source>Append canceled.

%1</source>
        <translation>Anhängen abgebrochen.

%1</translation>
    </message>
    <message>
        <source>Nothing to append.

%1</source>
        <translation>Nichts zum Anhängen.

%1</translation>
    </message>
    <message>
        <source>Nothing to append.
Skipped unreadable measurements: %1.

%2</source>
        <translation>Nichts zum Anhängen.
Übersprungene unlesbare Messungen: %1.

%2</translation>
    </message>
    <message>
        <source>Append canceled.
%1 merged measurements were completed before cancellation.

%2</source>
        <translation>Anhängen abgebrochen.
Vor dem Abbruch fertiggestellte zusammengeführte Messungen: %1.

%2</translation>
    </message>
    <message>
        <source>
...and %1 more errors. See the log for details.</source>
        <translation>
...und %1 weitere Fehler. Einzelheiten stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Append finished with errors:
%1

%2</source>
        <translation>Anhängen mit Fehlern abgeschlossen:
%1

%2</translation>
    </message>
    <message>
        <source>Append completed successfully.
%1 selected measurements were combined into %2 merged measurements.

%3</source>
        <translation>Anhängen erfolgreich abgeschlossen.
Markierte Messungen: %1, daraus zusammengeführte Messungen: %2.

%3</translation>
    </message>
    <message>
        <source>Append completed with warnings.
%1 selected measurements were combined into %2 merged measurements.
Skipped unreadable measurements: %3.

%4</source>
        <translation>Anhängen mit Warnungen abgeschlossen.
Markierte Messungen: %1, daraus zusammengeführte Messungen: %2.
Übersprungene unlesbare Messungen: %3.

%4</translation>
    </message>
    <message>
        <source>Copying measurements...
%1 of %2</source>
        <translation>Messungen werden kopiert...
%1 von %2</translation>
    </message>
    <message>
        <source>Cannot determine project root for: %1</source>
        <translation>Der Projektordner kann nicht bestimmt werden für: %1</translation>
    </message>
    <message>
        <source>Append marked measurements</source>
        <translation>Markierte Messungen anhängen</translation>
    </message>
    <message>
        <source>Append all measurements</source>
        <translation>Alle Messungen anhängen</translation>
    </message>
    <message>
        <source>No measurements selected.</source>
        <translation>Keine Messungen markiert.</translation>
    </message>
    <message>
        <source>Copy canceled.</source>
        <translation>Kopieren abgebrochen.</translation>
    </message>
    <message>
        <source>Measurements copied successfully.</source>
        <translation>Messungen erfolgreich kopiert.</translation>
    </message>
    <message>
        <source>Copy finished with errors:
%1</source>
        <translation>Kopieren mit Fehlern abgeschlossen:
%1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Import VEK files</source>
        <translation>VEK-Dateien importieren</translation>
    </message>
    <message>
        <source>No program is set up to open the log folder. It is:
%1</source>
        <translation>Kein Programm ist zum Öffnen des Protokollordners eingerichtet. Er liegt hier:
%1</translation>
    </message>
    <message>
        <source>Copy Path</source>
        <translation>Pfad kopieren</translation>
    </message>
    <message>
        <source>Files of different projects had the same path; these were copied under new names:
%1</source>
        <translation>Dateien verschiedener Projekte hatten denselben Pfad; diese wurden unter neuen Namen kopiert:
%1</translation>
    </message>
</context>
<context>
    <name>MeasurementTableConfig</name>
    <message>
        <source>Average factor</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Calibration date</source>
        <translation>Kalibrierdatum</translation>
    </message>
    <message>
        <source>Channel code</source>
        <translation>Kanalkennung</translation>
    </message>
    <message>
        <source>Channel name</source>
        <translation>Kanalname</translation>
    </message>
    <message>
        <source>Channel state</source>
        <translation>Kanalzustand</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Uhrzeit</translation>
    </message>
    <message>
        <source>Resolution[%]</source>
        <translation>Delta [%]</translation>
    </message>
    <message>
        <source>Measurement place number</source>
        <translation>Messortnummer</translation>
    </message>
    <message>
        <source>Measurement place name</source>
        <translation>Messortname</translation>
    </message>
    <message>
        <source>VEK Firmware</source>
        <translation>VEK-Firmware</translation>
    </message>
    <message>
        <source>Power failure</source>
        <translation>Unterspannung</translation>
    </message>
    <message>
        <source>Lower alarm limit [mbar]</source>
        <translation>Alarmgrenze unten [mbar]</translation>
    </message>
    <message>
        <source>Alarm below time</source>
        <translation>Alarm unten Zeit</translation>
    </message>
    <message>
        <source>F.Nr. Evaluation unit</source>
        <translation>F.Nr: Auswerteeinheit</translation>
    </message>
    <message>
        <source>F.Nr.Sensor</source>
        <translation>F.Nr: Sensor</translation>
    </message>
    <message>
        <source>Maximum time</source>
        <translation>Maximum Zeit</translation>
    </message>
    <message>
        <source>Store within limits</source>
        <translation>Speichern in Sollgrenzen</translation>
    </message>
    <message>
        <source>Measuring rate</source>
        <translation>Messtakt</translation>
    </message>
    <message>
        <source>Storage mode</source>
        <translation>Speichermodell</translation>
    </message>
    <message>
        <source>Measuring range</source>
        <translation>Messbereich</translation>
    </message>
    <message>
        <source>Start measurement</source>
        <translation>Start Messung</translation>
    </message>
    <message>
        <source>Remaining memory</source>
        <translation>Restspeicher</translation>
    </message>
    <message>
        <source>Minimum time</source>
        <translation>Minimum Zeit</translation>
    </message>
    <message>
        <source>Upper target limit [mbar]</source>
        <translation>Sollgrenze oben [mbar]</translation>
    </message>
    <message>
        <source>Lower target limit [mbar]</source>
        <translation>Sollgrenze unten [mbar]</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Delta</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Upper alarm limit [mbar]</source>
        <translation>Alarmgrenze oben [mbar]</translation>
    </message>
    <message>
        <source>Alarm over time</source>
        <translation>Alarm oben Zeit</translation>
    </message>
    <message>
        <source>Number of values</source>
        <translation>Anzahl Messwerte</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Rolling</source>
        <translation>Rollierend</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Messen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Powersave</source>
        <translation>Energiesparen</translation>
    </message>
</context>
<context>
    <name>MigrationProgressPage</name>
    <message>
        <source>Migration Progress</source>
        <translation>Fortschritt der Migration</translation>
    </message>
    <message>
        <source>[%1/%2] %3</source>
        <translation>[%1/%2] %3</translation>
    </message>
    <message>
        <source>ERROR: %1</source>
        <translation>FEHLER: %1</translation>
    </message>
    <message>
        <source>File changed since the scan.</source>
        <translation>Die Datei wurde seit dem Durchsuchen geändert.</translation>
    </message>
    <message>
        <source>The channel folder would lie outside the project folder: %1</source>
        <translation>Der Kanalordner läge außerhalb des Projektordners: %1</translation>
    </message>
    <message>
        <source>Migrated from PyxWin III</source>
        <translation>Aus PyxWin III migriert</translation>
    </message>
    <message>
        <source>The project list could not be read and was kept as &quot;%1&quot;.</source>
        <translation>Die Projektliste war nicht lesbar und wurde als &quot;%1&quot; aufbewahrt.</translation>
    </message>
    <message>
        <source>Failed to register project &quot;%1&quot;.

Reason: %2</source>
        <translation>Das Projekt &quot;%1&quot; konnte nicht eingetragen werden.

Grund: %2</translation>
    </message>
    <message>
        <source>Migration completed.

Imported: %1

Skipped (already imported): %2

Unprocessed: %3

Errors: %4</source>
        <translation>Migration abgeschlossen.

Importiert: %1

Übersprungen (bereits importiert): %2

Nicht verarbeitet: %3

Fehler: %4</translation>
    </message>
</context>
<context>
    <name>MigrationWizard</name>
    <message>
        <source>PyxWin III Migration</source>
        <translation>Migration aus PyxWin III</translation>
    </message>
</context>
<context>
    <name>OperationMarker</name>
    <message>
        <source>operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Previous operation was interrupted.

Operation: %1
Started: %2</source>
        <translation>Der vorige Vorgang wurde unterbrochen.

Vorgang: %1
Begonnen: %2</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>
Progress: %1 of %2</source>
        <translation>
Fortschritt: %1 von %2</translation>
    </message>
    <message>
        <source>
Details: %1</source>
        <translation>
Details: %1</translation>
    </message>
    <message>
        <source>
Log: %1</source>
        <translation>
Protokoll: %1</translation>
    </message>
    <message>
        <source>Previous operation was interrupted</source>
        <translation>Der vorige Vorgang wurde unterbrochen</translation>
    </message>
    <message>
        <source>The operation cannot be resumed automatically. Check the log for details.</source>
        <translation>Der Vorgang kann nicht automatisch fortgesetzt werden. Einzelheiten stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation>Protokolldatei öffnen</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>Migration Options</source>
        <translation>Migrationsoptionen</translation>
    </message>
    <message>
        <source>When multiple projects are selected, additional projects will be created in sibling directories named after their original source directories.</source>
        <translation>Sind mehrere Projekte ausgewählt, werden die weiteren Projekte in benachbarten Ordnern angelegt, die nach ihren ursprünglichen Quellordnern benannt sind.</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Import channel color settings (pyxchannelcolors)</source>
        <translation>Kanalfarben importieren (pyxchannelcolors)</translation>
    </message>
    <message>
        <source>Include Backup directories (pre-merge snapshots)</source>
        <translation>Backup-Ordner einbeziehen (Stände vor dem Anhängen)</translation>
    </message>
    <message>
        <source>Skip previously migrated files (recommended)</source>
        <translation>Bereits migrierte Dateien überspringen (empfohlen)</translation>
    </message>
    <message>
        <source>Replace previously migrated files</source>
        <translation>Bereits migrierte Dateien ersetzen</translation>
    </message>
    <message>
        <source>Destination directory:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Select Destination Directory</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>PyxWin III Migration</source>
        <translation>Migration aus PyxWin III</translation>
    </message>
    <message>
        <source>A destination directory must be specified.</source>
        <translation>Es muss ein Zielordner angegeben werden.</translation>
    </message>
</context>
<context>
    <name>ParametersDisplayDialog</name>
    <message>
        <source>Elements of the state / parameters to display</source>
        <translation>Anzuzeigende Status-/Parameterelemente</translation>
    </message>
    <message>
        <source>State global:</source>
        <translation>Globaler Status:</translation>
    </message>
    <message>
        <source>Parameters:</source>
        <translation>Parameter:</translation>
    </message>
    <message>
        <source>State channel:</source>
        <translation>Kanalstatus:</translation>
    </message>
    <message>
        <source>Preview:</source>
        <translation>Preview:</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Reset to default</translation>
    </message>
    <message>
        <source>Show all</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Hide all</source>
        <translation>Hide all</translation>
    </message>
</context>
<context>
    <name>PlotRebuilder</name>
    <message>
        <source>Loading graph data...</source>
        <translation>Diagrammdaten werden geladen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Graph loading canceled.</source>
        <translation>Laden des Diagramms abgebrochen.</translation>
    </message>
    <message>
        <source>Loading: %1</source>
        <translation>Wird geladen: %1</translation>
    </message>
    <message>
        <source>%1
%2</source>
        <translation>%1
%2</translation>
    </message>
    <message>
        <source>Preparing graph...</source>
        <translation>Diagramm wird vorbereitet...</translation>
    </message>
    <message>
        <source>Rendering graph...</source>
        <translation>Diagramm wird gezeichnet...</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>Zoom too deep.</source>
        <translation>Zoom zu tief.</translation>
    </message>
    <message>
        <source>The Y zoom will not be applied.</source>
        <translation>Der Y-Zoom wird nicht angewendet.</translation>
    </message>
</context>
<context>
    <name>ProjectList</name>
    <message>
        <source>Cannot keep a copy of the unreadable file %1.</source>
        <translation>Von der unlesbaren Datei %1 kann keine Kopie aufbewahrt werden.</translation>
    </message>
</context>
<context>
    <name>ProjectManagerDialog</name>
    <message>
        <source>Project management</source>
        <translation>Projektverwaltung</translation>
    </message>
    <message>
        <source>Project name</source>
        <translation>Projektname</translation>
    </message>
    <message>
        <source>Data path</source>
        <translation>Datenpfad</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Select data path</source>
        <translation>Datenpfad auswählen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Could not create default projects file.</source>
        <translation>Die Standard-Projektdatei konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Could not load projects from file.</source>
        <translation>Die Projekte konnten nicht aus der Datei geladen werden.</translation>
    </message>
    <message>
        <source>Select a project row first.</source>
        <translation>Bitte zuerst eine Projektzeile auswählen.</translation>
    </message>
    <message>
        <source>The selected project has no data path.</source>
        <translation>Das ausgewählte Projekt hat keinen Datenpfad.</translation>
    </message>
    <message>
        <source>The selected data path does not exist:
%1</source>
        <translation>Der ausgewählte Datenpfad existiert nicht:
%1</translation>
    </message>
    <message>
        <source>Cannot Delete</source>
        <translation>Löschen nicht möglich</translation>
    </message>
    <message>
        <source>The default project path cannot be deleted.</source>
        <translation>Der Pfad des Standardprojekts kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Delete Project</source>
        <translation>Projekt löschen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected row(s)?</source>
        <translation>Sollen die ausgewählten Zeilen wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>The project &quot;%1&quot; has no data path. Choose its data path or delete the row.</source>
        <translation>Das Projekt &quot;%1&quot; hat keinen Datenpfad. Bitte einen Datenpfad wählen oder die Zeile löschen.</translation>
    </message>
    <message>
        <source>Could not save projects to file.</source>
        <translation>Die Projekte konnten nicht in die Datei gespeichert werden.</translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation>Sollen die Änderungen gespeichert werden?</translation>
    </message>
</context>
<context>
    <name>ProjectPaths</name>
    <message>
        <source>Cannot write %1: the path leads out of the project.</source>
        <translation>%1 kann nicht geschrieben werden: Der Pfad führt aus dem Projekt hinaus.</translation>
    </message>
</context>
<context>
    <name>ProjectSelectPage</name>
    <message>
        <source>Project Selection</source>
        <translation>Projektauswahl</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>PM_Table.txt was found.

Select the projects to be migrated.</source>
        <translation>PM_Table.txt wurde gefunden.

Bitte die zu migrierenden Projekte auswählen.</translation>
    </message>
    <message>
        <source>PM_Table.txt was not found.

Each selected directory will be imported as a separate project.</source>
        <translation>PM_Table.txt wurde nicht gefunden.

Jeder ausgewählte Ordner wird als eigenes Projekt importiert.</translation>
    </message>
    <message>
        <source>Directory not found</source>
        <translation>Ordner nicht gefunden</translation>
    </message>
    <message>
        <source>Duplicate path</source>
        <translation>Doppelter Pfad</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>PyxWin III Migration</source>
        <translation>Migration aus PyxWin III</translation>
    </message>
    <message>
        <source>At least one project must be selected.</source>
        <translation>Es muss mindestens ein Projekt ausgewählt sein.</translation>
    </message>
</context>
<context>
    <name>ProjectTreeManager</name>
    <message>
        <source>Channel %1 (%2)</source>
        <translation>Kanal %1 (%2)</translation>
    </message>
    <message>
        <source>Data - %1</source>
        <translation>Daten - %1</translation>
    </message>
    <message>
        <source>Projects list</source>
        <translation>Projektliste</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Limit reached</source>
        <translation>Grenze erreicht</translation>
    </message>
    <message>
        <source>Maximum number of parameter sets: %1</source>
        <translation>Höchstzahl der Parametersätze: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Log file:
%1</source>
        <translation>Protokolldatei:
%1</translation>
    </message>
    <message>
        <source>Preparing measurement...</source>
        <translation>Messung wird vorbereitet...</translation>
    </message>
    <message>
        <source>Reading measurement file...</source>
        <translation>Messdatei wird gelesen...</translation>
    </message>
    <message>
        <source>MB/s</source>
        <translation>MB/s</translation>
    </message>
    <message>
        <source>Reading measurement file... %1</source>
        <translation>Messdatei wird gelesen... %1</translation>
    </message>
    <message>
        <source>Measurement loaded.</source>
        <translation>Messung geladen.</translation>
    </message>
    <message>
        <source>Parsing measurement data... %1, %2</source>
        <translation>Messdaten werden ausgewertet... %1, %2</translation>
    </message>
    <message>
        <source>points/s</source>
        <translation>Punkte/s</translation>
    </message>
    <message>
        <source>The selected file is not a valid macro file.</source>
        <translation>Die ausgewählte Datei ist keine gültige Makrodatei.</translation>
    </message>
    <message>
        <source>Location:	%1<byte value="xd"/>
</source>
        <translation>Messort:	%1
</translation>
    </message>
    <message>
        <source>Device code:	%1<byte value="xd"/>
</source>
        <translation>Gerätekennung:	%1
</translation>
    </message>
    <message>
        <source>Channel name:	%1<byte value="xd"/>
</source>
        <translation>Kanalname:	%1
</translation>
    </message>
    <message>
        <source>Channel code:	%1<byte value="xd"/>
</source>
        <translation>Kanalkennung:	%1
</translation>
    </message>
    <message>
        <source>Unit:	%1<byte value="xd"/>
</source>
        <translation>Einheit:	%1
</translation>
    </message>
    <message>
        <source>Segment start:	%1<byte value="xd"/>
</source>
        <translation>Segmentanfang:	%1
</translation>
    </message>
    <message>
        <source>Segment end:	%1<byte value="xd"/>
</source>
        <translation>Segmentende:	%1
</translation>
    </message>
    <message>
        <source>Drawing graph: %1 of %2
%3</source>
        <translation>Diagramm wird gezeichnet: %1 von %2
%3</translation>
    </message>
    <message>
        <source>Missing file: %1</source>
        <translation>Datei fehlt: %1</translation>
    </message>
    <message>
        <source>Cannot create folder: %1</source>
        <translation>Ordner kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Cannot replace file: %1</source>
        <translation>Datei kann nicht ersetzt werden: %1</translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2</source>
        <translation>%1 kann nicht nach %2 kopiert werden</translation>
    </message>
    <message>
        <source>0x%1</source>
        <translation>0x%1</translation>
    </message>
    <message>
        <source>Windows error %1</source>
        <translation>Windows error %1</translation>
    </message>
    <message>
        <source>%1:%2:%3:%4:%5:%6</source>
        <translation>%1:%2:%3:%4:%5:%6</translation>
    </message>
    <message>
        <source>{%1-%2-%3-%4%5-%6%7%8%9%10%11}</source>
        <translation>{%1-%2-%3-%4%5-%6%7%8%9%10%11}</translation>
    </message>
    <message>
        <source>Public</source>
        <translation>Public</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>ConfirmOnly</source>
        <translation>ConfirmOnly</translation>
    </message>
    <message>
        <source>DisplayPin</source>
        <translation>DisplayPin</translation>
    </message>
    <message>
        <source>ProvidePin</source>
        <translation>ProvidePin</translation>
    </message>
    <message>
        <source>ConfirmPinMatch</source>
        <translation>ConfirmPinMatch</translation>
    </message>
    <message>
        <source>Kind %1</source>
        <translation>Kind %1</translation>
    </message>
    <message>
        <source>Still looking for a Bluetooth LE adapter.</source>
        <translation>Still looking for a Bluetooth LE adapter.</translation>
    </message>
    <message>
        <source>No system bus (%1).</source>
        <translation>No system bus (%1).</translation>
    </message>
    <message>
        <source>The system bus does not answer (%1).</source>
        <translation>The system bus does not answer (%1).</translation>
    </message>
    <message>
        <source>The BlueZ service (org.bluez) is not running.</source>
        <translation>The BlueZ service (org.bluez) is not running.</translation>
    </message>
    <message>
        <source>BlueZ does not answer (%1).</source>
        <translation>BlueZ does not answer (%1).</translation>
    </message>
    <message>
        <source>No Bluetooth adapter found.</source>
        <translation>No Bluetooth adapter found.</translation>
    </message>
    <message>
        <source>The Bluetooth LE backend has been closed.</source>
        <translation>The Bluetooth LE backend has been closed.</translation>
    </message>
    <message>
        <source>Bluetooth LE support is not built into this program.</source>
        <translation>Bluetooth LE support is not built into this program.</translation>
    </message>
    <message>
        <source>No Bluetooth LE adapter found.</source>
        <translation>No Bluetooth LE adapter found.</translation>
    </message>
    <message>
        <source>Bluetooth LE is switched off.</source>
        <translation>Bluetooth LE is switched off.</translation>
    </message>
    <message>
        <source>Unknown Bluetooth LE backend: %1</source>
        <translation>Unknown Bluetooth LE backend: %1</translation>
    </message>
</context>
<context>
    <name>RestrictionsDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Anzeigebeschränkungen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>choice</source>
        <translation>Grenzen</translation>
    </message>
    <message>
        <source>Maximal number of parameter sets:</source>
        <translation>Maximale Anzahl der Parametersätze:</translation>
    </message>
    <message>
        <source>Maximal number of curves:</source>
        <translation>Maximale Anzahl der Kurven:</translation>
    </message>
    <message>
        <source>Maximal number of overlapping curves:</source>
        <translation>Maximale Anzahl überlagerter Kurven:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ScanPreviewPage</name>
    <message>
        <source>Scan Results</source>
        <translation>Suchergebnisse</translation>
    </message>
    <message>
        <source>Device / Channel / File</source>
        <translation>Gerät / Kanal / Datei</translation>
    </message>
    <message>
        <source>Samples</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Scanning file %2 of %3: %1</source>
        <translation>Datei %2 von %3 wird durchsucht: %1</translation>
    </message>
    <message>
        <source>Channel %1 (%2)</source>
        <translation>Kanal %1 (%2)</translation>
    </message>
    <message>
        <source>Valid</source>
        <translation>Gültig</translation>
    </message>
    <message>
        <source>Read error: %1</source>
        <translation>Lesefehler: %1</translation>
    </message>
    <message>
        <source>Projects: %1

Device/Channel pairs: %2

Measurement files: %3

Total samples: %4

Files with errors: %5</source>
        <translation>Projekte: %1

Gerät/Kanal-Paare: %2

Messdateien: %3

Messwerte insgesamt: %4

Dateien mit Fehlern: %5</translation>
    </message>
    <message>
        <source>PyxWin III Migration</source>
        <translation>Migration aus PyxWin III</translation>
    </message>
    <message>
        <source>No valid measurement files were found.</source>
        <translation>Es wurden keine gültigen Messdateien gefunden.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Enable mail polling</source>
        <translation>Mail-Abruf aktivieren</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>Get data</source>
        <translation>Daten abrufen</translation>
    </message>
    <message>
        <source>Enable project management</source>
        <translation>Projektverwaltung aktivieren</translation>
    </message>
    <message>
        <source>Paths</source>
        <translation>Pfade</translation>
    </message>
    <message>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Data path:</source>
        <translation>Datenpfad:</translation>
    </message>
    <message>
        <source>Firmware path:</source>
        <translation>Firmware-Pfad:</translation>
    </message>
    <message>
        <source>Macro path:</source>
        <translation>Makro-Pfad:</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Interval (sec)</source>
        <translation>Intervall (s)</translation>
    </message>
    <message>
        <source>Mail Settings</source>
        <translation>Mail-Einstellungen</translation>
    </message>
    <message>
        <source>Saved mail password could not be decrypted.
%1</source>
        <translation>Das gespeicherte Mail-Passwort konnte nicht entschlüsselt werden.
%1</translation>
    </message>
    <message>
        <source>Mail password was not saved.
%1</source>
        <translation>Das Mail-Passwort wurde nicht gespeichert.
%1</translation>
    </message>
    <message>
        <source>Connection test successful.
%1</source>
        <translation>Verbindungstest erfolgreich.
%1</translation>
    </message>
    <message>
        <source>Connection test failed.
%1</source>
        <translation>Verbindungstest fehlgeschlagen.
%1</translation>
    </message>
    <message>
        <source>Select firmware directory</source>
        <translation>Firmware-Ordner auswählen</translation>
    </message>
    <message>
        <source>Select macro directory</source>
        <translation>Makro-Ordner auswählen</translation>
    </message>
</context>
<context>
    <name>SourcePage</name>
    <message>
        <source>Source Data</source>
        <translation>Quelldaten</translation>
    </message>
    <message>
        <source>Select one or more directories containing PyxWin III data, or a directory containing PM_Table.txt.</source>
        <translation>Bitte einen oder mehrere Ordner mit PyxWin-III-Daten auswählen oder einen Ordner, der PM_Table.txt enthält.</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Select PyxWin III Data Directory</source>
        <translation>PyxWin-III-Datenordner auswählen</translation>
    </message>
    <message>
        <source>No PyxWin III data directories were detected automatically. Specify the location manually.</source>
        <translation>Es wurden keine PyxWin-III-Datenordner automatisch gefunden. Bitte den Speicherort von Hand angeben.</translation>
    </message>
    <message>
        <source>Automatically detected data directories: %1</source>
        <translation>Automatisch gefundene Datenordner: %1</translation>
    </message>
    <message>
        <source>PyxWin III Migration</source>
        <translation>Migration aus PyxWin III</translation>
    </message>
    <message>
        <source>At least one source directory must be selected.</source>
        <translation>Es muss mindestens ein Quellordner ausgewählt sein.</translation>
    </message>
</context>
<context>
    <name>StartMeasurementLaterDialog</name>
    <message>
        <source>Start measurement later</source>
        <translation>Messung später starten</translation>
    </message>
    <message>
        <source>Begin of the measurement?</source>
        <translation>Beginn der Messung?</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Uhrzeit:</translation>
    </message>
    <message>
        <source>End of the measurement?</source>
        <translation>Ende der Messung?</translation>
    </message>
    <message>
        <source>Use end date/time</source>
        <translation>Enddatum/-uhrzeit verwenden</translation>
    </message>
    <message>
        <source>Should the measurement be repeated?</source>
        <translation>Soll die Messung wiederholt werden?</translation>
    </message>
    <message>
        <source>no repetitions</source>
        <translation>keine Wiederholung</translation>
    </message>
    <message>
        <source>daily</source>
        <translation>täglich</translation>
    </message>
    <message>
        <source>weekly</source>
        <translation>wöchentlich</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SummaryPage</name>
    <message>
        <source>Migration Complete</source>
        <translation>Migration abgeschlossen</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Open Migration Log</source>
        <translation>Migrationsprotokoll öffnen</translation>
    </message>
    <message>
        <source>Migration completed successfully.</source>
        <translation>Migration erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Migration completed with errors.</source>
        <translation>Migration mit Fehlern abgeschlossen.</translation>
    </message>
    <message>
        <source>Nothing was migrated.</source>
        <translation>Es wurde nichts migriert.</translation>
    </message>
    <message>
        <source>

Imported files: %1

Projects created: %2

Project locations:

%3

Skipped (already imported): %4

Unprocessed: %5

Errors: %6</source>
        <translation>

Importierte Dateien: %1

Angelegte Projekte: %2

Speicherorte der Projekte:

%3

Übersprungen (bereits importiert): %4

Nicht verarbeitet: %5

Fehler: %6</translation>
    </message>
    <message>
        <source>No program is set up to open the migration log. It is saved as:
%1</source>
        <translation>Kein Programm ist zum Öffnen des Migrationsprotokolls eingerichtet. Es ist gespeichert unter:
%1</translation>
    </message>
    <message>
        <source>Copy Path</source>
        <translation>Pfad kopieren</translation>
    </message>
</context>
<context>
    <name>UpdateInstaller</name>
    <message>
        <source>destination folder %1 does not exist</source>
        <translation>Zielordner %1 existiert nicht</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
    <message>
        <source>canceled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>too many entries</source>
        <translation>zu viele Einträge</translation>
    </message>
    <message>
        <source>entry %1 is not a regular file or folder</source>
        <translation>Eintrag %1 ist weder eine normale Datei noch ein Ordner</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>package is too large</source>
        <translation>Paket ist zu groß</translation>
    </message>
    <message>
        <source>no publisher key is set</source>
        <translation>kein Herausgeberschlüssel eingestellt</translation>
    </message>
    <message>
        <source>the publisher key is not valid</source>
        <translation>der Herausgeberschlüssel ist ungültig</translation>
    </message>
    <message>
        <source>the signature library cannot be started</source>
        <translation>die Signaturbibliothek kann nicht gestartet werden</translation>
    </message>
    <message>
        <source>the installer is missing or unreadable</source>
        <translation>das Installationsprogramm fehlt oder ist nicht lesbar</translation>
    </message>
    <message>
        <source>the signature file is missing</source>
        <translation>die Signaturdatei fehlt</translation>
    </message>
    <message>
        <source>the signature file is not a detached signature</source>
        <translation>die Signaturdatei ist keine abgetrennte Signatur</translation>
    </message>
    <message>
        <source>the signature does not match the publisher key</source>
        <translation>die Signatur passt nicht zum Herausgeberschlüssel</translation>
    </message>
    <message>
        <source>unknown archive error</source>
        <translation>unbekannter Archivfehler</translation>
    </message>
    <message>
        <source>entry without a name</source>
        <translation>Eintrag ohne Namen</translation>
    </message>
    <message>
        <source>absolute entry %1</source>
        <translation>absoluter Eintrag %1</translation>
    </message>
    <message>
        <source>entry %1 leaves the package folder</source>
        <translation>Eintrag %1 verlässt den Paketordner</translation>
    </message>
    <message>
        <source>entry name with control characters</source>
        <translation>Eintragsname mit Steuerzeichen</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Downloading update...</source>
        <translation>Update wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>version.txt not found in package.</source>
        <translation>version.txt wurde im Paket nicht gefunden.</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Current: %1
Available: %2

Do you want to install the update?</source>
        <translation>Installiert: %1
Verfügbar: %2

Soll das Update installiert werden?</translation>
    </message>
    <message>
        <source>No update required</source>
        <translation>Kein Update nötig</translation>
    </message>
    <message>
        <source>You already have the latest version (%1).</source>
        <translation>Sie haben bereits die neueste Version (%1).</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Version %1 Build %2</source>
        <translation>Version %1 Build %2</translation>
    </message>
</context>
<context>
    <name>UpdaterController</name>
    <message>
        <source>Check update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>No update service is configured.</source>
        <translation>Es ist kein Update-Dienst eingerichtet.</translation>
    </message>
</context>
<context>
    <name>VekImport</name>
    <message>
        <source>File
%1
already exists in the project.
Do you want to overwrite it?</source>
        <translation>Die Datei
%1
ist im Projekt bereits vorhanden.
Soll sie überschrieben werden?</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Yes All</source>
        <translation>Ja, alle</translation>
    </message>
    <message>
        <source>No All</source>
        <translation>Nein, alle</translation>
    </message>
    <message>
        <source>Importing files...</source>
        <translation>Dateien werden importiert...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Importing: %1</source>
        <translation>Import: %1</translation>
    </message>
    <message>
        <source>Read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>Cannot open VEK file: %1</source>
        <translation>VEK-Datei kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Empty file</source>
        <translation>Leere Datei</translation>
    </message>
    <message>
        <source>Empty VEK file.</source>
        <translation>Leere VEK-Datei.</translation>
    </message>
    <message>
        <source>Unsupported VEK format</source>
        <translation>Nicht unterstütztes VEK-Format</translation>
    </message>
    <message>
        <source>VEK file is too small to contain a valid header.</source>
        <translation>Die VEK-Datei ist zu klein für einen gültigen Kopf.</translation>
    </message>
    <message>
        <source>Legacy VEK format</source>
        <translation>Altes VEK-Format</translation>
    </message>
    <message>
        <source>Legacy VEK measurement format detected (first bytes: %1).</source>
        <translation>Altes VEK-Messformat erkannt (erste Bytes: %1).</translation>
    </message>
    <message>
        <source>Unsupported VEK file format (first bytes: %1).</source>
        <translation>Nicht unterstütztes VEK-Dateiformat (erste Bytes: %1).</translation>
    </message>
    <message>
        <source>Importing: %1
Copying measurement data... %2%</source>
        <translation>Import: %1
Messdaten werden kopiert... %2%</translation>
    </message>
    <message>
        <source>Updating interface...</source>
        <translation>Oberfläche wird aktualisiert...</translation>
    </message>
    <message>
        <source>Import finished</source>
        <translation>Import abgeschlossen</translation>
    </message>
    <message>
        <source>Successfully imported: %1
Updated existing: %2

%3</source>
        <translation>Erfolgreich importiert: %1
Vorhandene aktualisiert: %2

%3</translation>
    </message>
    <message>
        <source>Import canceled</source>
        <translation>Import abgebrochen</translation>
    </message>
    <message>
        <source>Import finished with warnings</source>
        <translation>Import mit Warnungen abgeschlossen</translation>
    </message>
    <message>
        <source>Imported: %1
Updated existing: %2
Skipped unsupported: %3
Legacy format not imported: %4
Empty files: %5
Errors: %6</source>
        <translation>Importiert: %1
Vorhandene aktualisiert: %2
Nicht unterstützt, übersprungen: %3
Altes Format, nicht importiert: %4
Leere Dateien: %5
Fehler: %6</translation>
    </message>
    <message>
        <source>Full import report saved to:
%1

%2</source>
        <translation>Vollständiger Importbericht gespeichert unter:
%1

%2</translation>
    </message>
    <message>
        <source>Open report</source>
        <translation>Bericht öffnen</translation>
    </message>
    <message>
        <source>Could not save the full import report: %1

%2</source>
        <translation>Der vollständige Importbericht konnte nicht gespeichert werden: %1

%2</translation>
    </message>
    <message>
        <source>Open VEK Files</source>
        <translation>VEK-Dateien öffnen</translation>
    </message>
    <message>
        <source>VEK Files (*.vek);;All Files (*)</source>
        <translation>VEK-Dateien (*.vek);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>No Project Selected</source>
        <translation>Kein Projekt markiert</translation>
    </message>
    <message>
        <source>Please select a project in the project tree.</source>
        <translation>Bitte im Projektbaum ein Projekt markieren.</translation>
    </message>
    <message>
        <source>Header read failed</source>
        <translation>Kopf lesen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Current VEK signature was detected, but the measurement header could not be loaded.</source>
        <translation>Die aktuelle VEK-Kennung wurde erkannt, aber der Kopf der Messung konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Create folder failed</source>
        <translation>Ordner anlegen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to create device folder: %1</source>
        <translation>Geräteordner konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Failed to create channel folder: %1</source>
        <translation>Kanalordner konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>BIN write failed</source>
        <translation>BIN schreiben fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to create BIN: %1</source>
        <translation>BIN-Datei konnte nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>Skipped existing</source>
        <translation>Vorhandene übersprungen</translation>
    </message>
    <message>
        <source>Existing measurement was not overwritten: %1</source>
        <translation>Vorhandene Messung wurde nicht überschrieben: %1</translation>
    </message>
    <message>
        <source>Copy failed</source>
        <translation>Kopieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to copy VEK to: %1</source>
        <translation>VEK-Datei konnte nicht kopiert werden nach: %1</translation>
    </message>
    <message>
        <source>Replace failed</source>
        <translation>Ersetzen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to replace existing VEK: %1</source>
        <translation>Vorhandene VEK-Datei konnte nicht ersetzt werden: %1</translation>
    </message>
    <message>
        <source>Failed to open VEK for data: %1</source>
        <translation>VEK-Datei konnte für die Daten nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Failed to read VEK data: %1</source>
        <translation>VEK-Daten konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Failed to write all data to: %1</source>
        <translation>Nicht alle Daten konnten geschrieben werden nach: %1</translation>
    </message>
</context>
<context>
    <name>VekImportReport</name>
    <message>
        <source>Merovan VEK import report</source>
        <translation>Merovan VEK-Importbericht</translation>
    </message>
    <message>
        <source>Created: %1</source>
        <translation>Erstellt: %1</translation>
    </message>
    <message>
        <source>Imported: %1</source>
        <translation>Importiert: %1</translation>
    </message>
    <message>
        <source>Updated existing: %1</source>
        <translation>Vorhandene aktualisiert: %1</translation>
    </message>
    <message>
        <source>Skipped unsupported: %1</source>
        <translation>Nicht unterstützt, übersprungen: %1</translation>
    </message>
    <message>
        <source>Legacy format not imported: %1</source>
        <translation>Altes Format, nicht importiert: %1</translation>
    </message>
    <message>
        <source>Empty files: %1</source>
        <translation>Leere Dateien: %1</translation>
    </message>
    <message>
        <source>Errors: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Canceled: %1</source>
        <translation>Abgebrochen: %1</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Category	File	Detail</source>
        <translation>Kategorie	Datei	Detail</translation>
    </message>
</context>
<context>
    <name>WelcomePage</name>
    <message>
        <source>Migration Overview</source>
        <translation>Überblick über die Migration</translation>
    </message>
    <message>
        <source>The Migration Wizard transfers measurement data from PyxWin III into the Merovan project structure.</source>
        <translation>Der Migrationsassistent überträgt Messdaten aus PyxWin III in die Projektstruktur von Merovan.</translation>
    </message>
    <message>
        <source>After migration, the imported data can be opened, analyzed, plotted, and exported in the same way as measurements created directly in Merovan.</source>
        <translation>Nach der Migration lassen sich die importierten Daten genauso öffnen, auswerten, als Diagramm darstellen und exportieren wie Messungen, die direkt in Merovan entstanden sind.</translation>
    </message>
    <message>
        <source>The following items will be imported:</source>
        <translation>Folgendes wird importiert:</translation>
    </message>
    <message>
        <source>Measurement files (*.zul)</source>
        <translation>Messdateien (*.zul)</translation>
    </message>
    <message>
        <source>Project list (PM_Table.txt)</source>
        <translation>Projektliste (PM_Table.txt)</translation>
    </message>
    <message>
        <source>Channel color settings (pyxchannelcolors)</source>
        <translation>Kanalfarben (pyxchannelcolors)</translation>
    </message>
    <message>
        <source>The following items will NOT be imported:</source>
        <translation>Folgendes wird NICHT importiert:</translation>
    </message>
    <message>
        <source>Menlix localization files (*.tra, *.twz)</source>
        <translation>Menlix-Sprachdateien (*.tra, *.twz)</translation>
    </message>
    <message>
        <source>Source files are opened in read-only mode. No files or settings in the PyxWin III installation are modified during migration.</source>
        <translation>Die Quelldateien werden nur zum Lesen geöffnet. An Dateien und Einstellungen der PyxWin-III-Installation wird bei der Migration nichts geändert.</translation>
    </message>
</context>
</TS>
