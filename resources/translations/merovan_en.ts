<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ImapSyncService</name>
    <message>
        <source>Login, password and host are required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming port is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LanguageDialog</name>
    <message>
        <source>Switch language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the interface language for Merovan.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>German</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Log file:
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable mail polling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable project management</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modem</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Macro path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Security</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interval (sec)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved mail password could not be decrypted.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail password was not saved.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection test successful.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection test failed.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select firmware directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select macro directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The IMAP connection test is not available in this build.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
