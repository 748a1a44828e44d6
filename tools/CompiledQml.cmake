# fablemoor_add_compiled_qml(<out_var> <qrc files...>)
# Embeds the resource files with their QML documents compiled ahead of time,
# and sets <out_var> to the sources to add to a target. The documents keep
# their resource paths ("qrc:/main.qml"), so the code that loads them is the
# same on both Qt versions.
#
# Qt 5: the Quick Compiler module's own function.
# Qt 6: qt_add_qml_module would put the documents under a module folder and
# wants a library or executable of its own, where these resources live in an
# object library shared by the program and its tests; qmlcachegen is run the
# way that function runs it: one compilation unit a document and a loader
# that hands the engine the unit of each resource path. The documents stay in
# the resources beside their units. --only-bytecode compiles bindings to byte
# code as Qt 5 does, not to C++ (which needs type information that documents
# using context properties do not give).
function(fablemoor_add_compiled_qml out_var)
    if(QT_MAJOR_VERSION STREQUAL "5")
        qtquick_compiler_add_resources(sources ${ARGN})
        set(${out_var} ${sources} PARENT_SCOPE)
        return()
    endif()

    get_target_property(qmlcachegen Qt6::qmlcachegen LOCATION)
    get_target_property(rcc Qt6::rcc LOCATION)
    set(sources)
    set(resource_paths)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qmlcache)
    foreach(qrc IN LISTS ARGN)
        get_filename_component(qrc ${qrc} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qrc})
        # One line a file: ":/resource/path<TAB>/file/path".
        execute_process(COMMAND ${rcc} --list-mapping ${qrc} OUTPUT_VARIABLE mapping
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "rcc --list-mapping ${qrc} failed")
        endif()
        string(REGEX REPLACE "[\r\n]+" ";" mapping "${mapping}")
        foreach(entry IN LISTS mapping)
            if(NOT entry MATCHES "^:(/[^\t]*\\.(qml|js|mjs))\t(.+)$")
                continue()
            endif()
            set(resource_path ${CMAKE_MATCH_1})
            set(file ${CMAKE_MATCH_3})
            string(REGEX REPLACE "[/.]" "_" name "${resource_path}")
            set(unit ${CMAKE_CURRENT_BINARY_DIR}/qmlcache/${name}.cpp)
            add_custom_command(OUTPUT ${unit}
                COMMAND ${qmlcachegen} --only-bytecode --resource-path ${resource_path}
                        -o ${unit} ${file}
                DEPENDS ${qmlcachegen} ${file} VERBATIM)
            list(APPEND sources ${unit})
            list(APPEND resource_paths ${resource_path})
        endforeach()
        list(APPEND sources ${qrc})
    endforeach()
    if(resource_paths)
        string(TOLOWER "qmlcache_${out_var}" resource_name)
        # The loader registers the units when the program starts; qmlcachegen
        # writes one when the output's name ends in "qmlcache_loader.cpp".
        set(loader ${CMAKE_CURRENT_BINARY_DIR}/qmlcache/${resource_name}_qmlcache_loader.cpp)
        add_custom_command(OUTPUT ${loader}
            COMMAND ${qmlcachegen} --resource-name ${resource_name} -o ${loader}
                    ${resource_paths}
            DEPENDS ${qmlcachegen} ${ARGN} VERBATIM)
        list(APPEND sources ${loader})
    endif()
    set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
