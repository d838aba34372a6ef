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
    <name>ImapSyncService</name>
    <message>
        <source>Login, password and host are required.</source>
        <translation>Login, Passwort und Host sind erforderlich.</translation>
    </message>
    <message>
        <source>Incoming port is invalid.</source>
        <translation>Der Eingangsport ist ungültig.</translation>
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
        <translation>Low-High löschen</translation>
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
        <translation>Mittelung</translation>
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
        <translation>Untere Alarmgrenze</translation>
    </message>
    <message>
        <source>Lower target</source>
        <translation>Unteres Ziel</translation>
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
        <translation>Messart</translation>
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
        <translation>Keine seriellen Schnittstellen gefunden.</translation>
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
        <translation>Abfrage</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Refresh ports</source>
        <translation>Schnittstellen aktualisieren</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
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
        <translation>Speichern innerhalb der Zielgrenzen</translation>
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
        <translation>Speichermodus</translation>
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
        <translation>Obere Alarmgrenze</translation>
    </message>
    <message>
        <source>Upper target</source>
        <translation>Oberes Ziel</translation>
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
        <translation>Kanal ist nicht ausgewählt.</translation>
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
        <translation>Wird ausgeführt...</translation>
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
        <translation>*.Vek-Datei importieren</translation>
    </message>
    <message>
        <source>Migrate from PyxWin III...</source>
        <translation>Aus PyxWin III übernehmen...</translation>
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
        <translation>Alarm löschen (Low-High löschen)</translation>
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
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Target limits</source>
        <translation>Zielgrenzen</translation>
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
        <translation>VEK-Kommunikationsport</translation>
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
        <translation>Keine seriellen Ports gefunden.</translation>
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
        <translation>Low-High löschen</translation>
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
        <translation>Die Makrosequenz ist leer.</translation>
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
        <translation>Kein ausgewähltes Projekt gefunden.</translation>
    </message>
    <message>
        <source>Select COM port.</source>
        <translation>COM-Port auswählen.</translation>
    </message>
    <message>
        <source>Low-High delete refresh</source>
        <translation>Low-High löschen aktualisieren</translation>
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
        <translation>Schritt %1/%2: sende %3</translation>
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
        <translation>Messung empfangen: %1 ist nicht der im Projektbaum ausgewählte Kanal.</translation>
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
        <translation>Suchen</translation>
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
</context>
<context>
    <name>RestrictionsDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>choice</source>
        <translation>Auswahl</translation>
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
        <translation>Mailabruf aktivieren</translation>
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
        <translation>Firmware-Verzeichnis auswählen</translation>
    </message>
    <message>
        <source>Select macro directory</source>
        <translation>Makro-Verzeichnis auswählen</translation>
    </message>
    <message>
        <source>The IMAP connection test is not available in this build.</source>
        <translation>Der IMAP-Verbindungstest ist in dieser Version nicht verfügbar.</translation>
    </message>
</context>
<context>
    <name>UpdateInstaller</name>
    <message>
        <source>destination folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too many entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entry %1 is not a regular file or folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>package is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no publisher key is set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the publisher key is not valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the signature library cannot be started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the installer is missing or unreadable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the signature file is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the signature file is not a detached signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the signature does not match the publisher key</source>
        <translation type="unfinished"></translation>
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
</TS>
