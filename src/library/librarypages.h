#pragma once

// Registers the library desk's pages and dialogs with the dispatcher.
void RegisterLibraryPages();
