/*
 * Loads a device maker's shared library once per requested name and keeps it open for the rest of
 * the process, so function pointers taken from it stay valid. open checks a mutex-guarded cache
 * keyed by the name exactly as given. On a miss, openHandle tries the candidate paths with dlopen,
 * and the constructor records the folder the library was actually loaded from. A failed open is
 * not cached, so the next call tries again.
 */
#include "readers/cards/VendorLibrary.h"

#include "foundation/UtilsApp.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

#include <dlfcn.h>
#include <link.h>

namespace {

void* openHandle(const QString& name)
{
    QStringList candidates;
    if (name.contains('/'))
        candidates << name;
    else
        candidates << ProgramFolder() + name << name;
    for (const QString& candidate : std::as_const(candidates)) {
        // Only path candidates are checked on disk; a bare name is left to the dynamic linker's
        // own search.
        if (candidate.contains('/') && !QFileInfo::exists(candidate))
            continue;
        // RTLD_NOW resolves every symbol at load time, so a library with a missing dependency
        // fails here rather than at its first call.
        if (void* handle = dlopen(candidate.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return nullptr;
}

QString folderOf(void* handle)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    // l_name is the path the linker actually used, which can differ from the name that was asked
    // for.
    return QFileInfo(QString::fromLocal8Bit(map->l_name)).absolutePath() + '/';
}

} // namespace

VendorLibrary::VendorLibrary(void* handle)
    : m_handle(handle)
    , m_folder(folderOf(handle))
{ }

VendorLibrary* VendorLibrary::open(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, VendorLibrary*> opened; // never closed: a read may still run in it
    std::lock_guard lock(mutex);
    if (VendorLibrary* library = opened.value(name))
        return library;
    void* handle = openHandle(name);
    if (!handle)
        return nullptr;
    auto* library = new VendorLibrary(handle);
    opened.insert(name, library);
    return library;
}

void* VendorLibrary::symbol(const char* name) const
{
    return dlsym(m_handle, name);
}
