#pragma once

class ImportHost;

// The action "Import *.Vek file": asks for .vek files and files them into the checked project
// behind an application-modal progress dialog, with the operation marker "Import VEK files"
// while it runs. Afterwards the tree is reloaded with the last imported channel and file
// checked and drawn, a report is written when anything was skipped, failed or canceled, and a
// summary box is shown. Returns at once while another operation holds the host's gate.
void runVekImport(ImportHost &host);
