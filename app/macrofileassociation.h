#pragma once

// Registers the .mcx association for the current user. Silent on failure.
void registerMacroFileAssociation();
