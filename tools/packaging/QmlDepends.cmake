# Included by cpack: puts the Debian packages of the QML modules the program
# imports into Depends. qmlimportscanner lists the imports of the documents
# and, recursively, of the modules they import; qml-packages.txt names the
# package of each. An import the table does not know stops the packaging.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
# The package's dependencies and qml-packages.txt are Debian 12's Qt 5.
if(NOT CPACK_FABLEMOOR_QT_MAJOR_VERSION STREQUAL "5")
    message(FATAL_ERROR "The Debian package is made with Qt 5; this build uses Qt "
                        "${CPACK_FABLEMOOR_QT_MAJOR_VERSION} (QT_MAJOR_VERSION)")
endif()

execute_process(
    COMMAND ${CPACK_FABLEMOOR_QMLIMPORTSCANNER} -rootPath ${CPACK_FABLEMOOR_QML_DIR}
            -importPath ${CPACK_FABLEMOOR_QML_IMPORT_PATH}
    OUTPUT_VARIABLE imports RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "qmlimportscanner failed (${status}): ${errors}")
endif()

file(STRINGS ${CPACK_FABLEMOOR_QML_PACKAGES} table REGEX "^[^#]")
set(packages)
set(unknown)
string(JSON count LENGTH "${imports}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON type GET "${imports}" ${i} type)
    # Modules without a folder are built into the QML engine's libraries.
    string(JSON path ERROR_VARIABLE no_path GET "${imports}" ${i} path)
    if(NOT type STREQUAL "module" OR no_path)
        continue()
    endif()
    string(JSON name GET "${imports}" ${i} name)
    string(JSON version GET "${imports}" ${i} version)
    string(REPLACE "/" "." name "${name}")
    string(REGEX REPLACE "\\..*" "" major "${version}")
    set(found)
    foreach(row IN LISTS table)
        string(REGEX MATCH "^([^ \t]+)[ \t]+([0-9]+)[ \t]+([^ \t]+)" _ "${row}")
        if(CMAKE_MATCH_1 STREQUAL name AND CMAKE_MATCH_2 STREQUAL major)
            set(found ${CMAKE_MATCH_3})
        endif()
    endforeach()
    if(found)
        list(APPEND packages ${found})
    else()
        list(APPEND unknown "${name} ${major}")
    endif()
endforeach()
if(unknown)
    list(REMOVE_DUPLICATES unknown)
    list(JOIN unknown ", " unknown)
    message(FATAL_ERROR "No Debian package known for the QML modules ${unknown}: "
                        "add them to ${CPACK_FABLEMOOR_QML_PACKAGES}")
endif()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
list(JOIN packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
