#include "macrofileassociation.h"

void registerMacroFileAssociation()
{
}
