#include "Engine/SystemLibrary.h"

#include <dlfcn.h>

namespace trelk {

SystemLibrary::SystemLibrary(const char* soname)
{
    // Its symbols stay its own: nothing loaded later binds to them by accident.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_failure = QString::fromLocal8Bit(dlerror());
}

void* SystemLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* found = dlsym(m_handle, name);
    if (!found && m_failure.isEmpty())
        m_failure = QString::fromLocal8Bit(dlerror());
    return found;
}

} // namespace trelk
