<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AtomicFile</name>
    <message>
        <source>Cannot create folder %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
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
    <name>MainWindow</name>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy into map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VEK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Macro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all measurements ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete marked measurements ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export to CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import *.Vek file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Migrate from PyxWin III...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy all measurements ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy marked measurements ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transmit parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive measurement data (current channel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive measurement data (all channels)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start new measurement immediately</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start new measurement later ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupt storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue storage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zero point setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reference comparison</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete alarm (Low-High delete)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VEK clock set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VEK on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VEK off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware-Update ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target limits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Curves overlapping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom basic setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Macro-editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display configuration...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display restrictions...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Merovan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zero line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open log folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Germany</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Developed using Qt under the GNU Lesser General Public License version 3 (LGPLv3).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Qt Licensing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Obligations of the GPL and LGPL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VEK communication port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bluetooth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select COM port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (not found)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No serial ports found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select COM port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected language has been saved. Restart Merovan to apply it everywhere.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change color...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete marked measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
Removing folder: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
Removing file: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete marked measurements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing delete...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete marked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete marked measurements, channels and device folders?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting marked measurements...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting empty channel folders...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting marked channels...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting marked devices...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marked items deleted.

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some items could not be deleted.

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting all measurements...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a project folder of its own. Nothing was deleted.

%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete ALL measurements in project?

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all measurements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All measurements deleted.

%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OperationMarker</name>
    <message>
        <source>operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous operation was interrupted.

Operation: %1
Started: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Progress: %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Details: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Log: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous operation was interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The operation cannot be resumed automatically. Check the log for details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProjectManagerDialog</name>
    <message>
        <source>Project management</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Project name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select data path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create default projects file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not load projects from file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a project row first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected project has no data path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected data path does not exist:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The default project path cannot be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected row(s)?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The project &quot;%1&quot; has no data path. Choose its data path or delete the row.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save projects to file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save your changes?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProjectTreeManager</name>
    <message>
        <source>Channel %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projects list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum number of parameter sets: %1</source>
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
    <message>
        <source>Preparing measurement...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading measurement file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MB/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading measurement file... %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measurement loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parsing measurement data... %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>points/s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RestrictionsDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal number of parameter sets:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal number of curves:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximal number of overlapping curves:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>version.txt not found in package.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current: %1
Available: %2

Do you want to install the update?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No update required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You already have the latest version (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1 Build %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdaterController</name>
    <message>
        <source>Check update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No update service is configured.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
