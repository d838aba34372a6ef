<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
    <name>QObject</name>
    <message>
        <source>Log file:
%1</source>
        <translation>Protokolldatei:
%1</translation>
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
</TS>
