#include "library/librarypages.h"

#include "shell/pageregistry.h"

void RegisterLibraryPages()
{
}
