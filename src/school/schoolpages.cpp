#include "school/schoolpages.h"

#include "shell/pageregistry.h"

void RegisterSchoolPages()
{
}
