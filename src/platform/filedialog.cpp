#include "platform/filedialog.h"

#include "platform/process.h"

#include <mutex>

namespace {
std::mutex g_mutex;
FileDialogHandler& DialogHandler()
{
    static FileDialogHandler handler;
    return handler;
}
OpenFileHandler& OpenHandler()
{
    static OpenFileHandler handler;
    return handler;
}
} // namespace

QString RunFileDialog(const FileDialogRequest& request)
{
    FileDialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = DialogHandler();
    }
    // Without a window layer there is nobody to ask: the same as a cancelled dialog.
    return handler ? handler(request) : QString();
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FileDialogHandler old = std::move(DialogHandler());
    DialogHandler() = std::move(handler);
    return old;
}

bool OpenFileWithShell(const QString& path)
{
    OpenFileHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = OpenHandler();
    }
    if (handler)
        return handler(path);
    // The path is one argument of its own: it is never read as a command line.
    return StartProcess(QStringLiteral("xdg-open"), {path});
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    OpenFileHandler old = std::move(OpenHandler());
    OpenHandler() = std::move(handler);
    return old;
}
