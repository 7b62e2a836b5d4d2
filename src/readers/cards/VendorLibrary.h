#pragma once

#include <QString>

// A device maker's shared library opened at the first read and kept for the process. A name
// without a slash is looked for in the program folder, then by the dynamic linker's search
// path; a path is taken as it is. Thread-safe.
class VendorLibrary
{
public:
    // Null when the library cannot be opened (it is tried again at the next read).
    static VendorLibrary* open(const QString& name);

    // Null when the library lacks the function.
    void* symbol(const char* name) const;
    template <class Function>
    Function* function(const char* name) const
    {
        return reinterpret_cast<Function*>(symbol(name));
    }
    // The folder the library was loaded from, ending in '/'.
    const QString& folder() const { return m_folder; }

private:
    explicit VendorLibrary(void* handle);
    void* m_handle;
    QString m_folder;
};
