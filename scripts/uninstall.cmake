# Removes what `cmake --install` (or `make install`) put under a prefix:
#   cmake -DPREFIX=/usr/local -P scripts/uninstall.cmake      (or: make uninstall PREFIX=/usr/local)
# A staged install is removed where it was staged, as `cmake --install` put it there: under
# DESTDIR + PREFIX, DESTDIR taken from the environment as `cmake --install` takes it (or given
# with -DDESTDIR=…):
#   DESTDIR=/tmp/stage cmake -DPREFIX=/usr -P scripts/uninstall.cmake   (make uninstall DESTDIR=/tmp/stage PREFIX=/usr)
# The folders of the desktop (share/applications, share/icons …) stay; only our files go.
if(NOT PREFIX)
    message(FATAL_ERROR "usage: cmake -DPREFIX=<the prefix of the install> -P scripts/uninstall.cmake")
endif()
if(NOT DEFINED DESTDIR)
    set(DESTDIR "$ENV{DESTDIR}")
endif()
# `cmake --install --prefix` makes a relative prefix absolute from the current folder, then puts
# DESTDIR in front of it.
get_filename_component(PREFIX "${PREFIX}" ABSOLUTE)
if(DESTDIR)
    set(PREFIX "${DESTDIR}${PREFIX}")
endif()
if(NOT APPSTREAM_ID)
    set(APPSTREAM_ID app.clipvane.clipvane)
endif()
file(GLOB icons "${PREFIX}/share/icons/hicolor/*/apps/cutloom.png" "${PREFIX}/share/icons/hicolor/*/apps/cutloom.svg")
# The launcher and entry of earlier versions had other names: those go too.
foreach(path "${PREFIX}/bin/cutloom" "${PREFIX}/share/applications/${APPSTREAM_ID}.desktop"
        "${PREFIX}/share/metainfo/${APPSTREAM_ID}.metainfo.xml" "${PREFIX}/share/applications/cutloom.desktop"
        "${PREFIX}/share/metainfo/app.clipvane.Clipvane.metainfo.xml" ${icons})
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        message(STATUS "Removing ${path}")
        file(REMOVE "${path}")
    endif()
endforeach()
foreach(folder "${PREFIX}/lib/cutloom" "${PREFIX}/share/cutloom")
    if(IS_DIRECTORY "${folder}")
        message(STATUS "Removing ${folder}")
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
