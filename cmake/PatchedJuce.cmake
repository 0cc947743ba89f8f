# The framework's modules compiled from a patched copy.
#
# Debian's JUCE 7.0.5 has faults our users meet (see the first line of each
# file in patches/juce). The modules the program uses are copied into the
# build folder, each patch is applied there, and the framework's targets are
# pointed at the copy, headers included. Only CMake is needed: a patch is a
# unified diff whose hunks are found by their text, each exactly once.

# Applies the unified diff `patch_file` to the files under `root`. Files with
# CR LF line ends (as the framework's are) keep them.
function(velkor_apply_patch patch_file root)
    file(READ "${patch_file}" patch)
    string(REPLACE "\r" "" patch "${patch}")

    set(target "")
    set(old_left 0)
    set(new_left 0)
    set(hunks 0)

    while(NOT patch STREQUAL "")
        string(FIND "${patch}" "\n" end)
        if(end EQUAL -1)
            set(line "${patch}")
            set(patch "")
        else()
            string(SUBSTRING "${patch}" 0 ${end} line)
            math(EXPR next "${end} + 1")
            string(SUBSTRING "${patch}" ${next} -1 patch)
        endif()

        if(old_left GREATER 0 OR new_left GREATER 0)
            string(SUBSTRING "${line}" 0 1 kind)
            string(LENGTH "${line}" length)
            if(length GREATER 0)
                string(SUBSTRING "${line}" 1 -1 text)
            else()
                # A blank context line whose leading space was lost.
                set(kind " ")
                set(text "")
            endif()
            if(kind STREQUAL " ")
                string(APPEND old "${text}\n")
                string(APPEND new "${text}\n")
                math(EXPR old_left "${old_left} - 1")
                math(EXPR new_left "${new_left} - 1")
            elseif(kind STREQUAL "-")
                string(APPEND old "${text}\n")
                math(EXPR old_left "${old_left} - 1")
            elseif(kind STREQUAL "+")
                string(APPEND new "${text}\n")
                math(EXPR new_left "${new_left} - 1")
            elseif(NOT kind STREQUAL "\\")
                message(FATAL_ERROR "${patch_file}: unexpected line in a hunk: ${line}")
            endif()

            if(old_left EQUAL 0 AND new_left EQUAL 0)
                string(FIND "${content}" "${old}" first)
                string(FIND "${content}" "${old}" last REVERSE)
                if(first EQUAL -1 OR NOT first EQUAL last)
                    message(FATAL_ERROR "${patch_file}: a hunk for ${target} is not found exactly once")
                endif()
                string(LENGTH "${old}" old_length)
                math(EXPR after "${first} + ${old_length}")
                string(SUBSTRING "${content}" 0 ${first} before_text)
                string(SUBSTRING "${content}" ${after} -1 after_text)
                set(content "${before_text}${new}${after_text}")
                math(EXPR hunks "${hunks} + 1")
                _velkor_write_patched("${root}/${target}" "${content}" ${crlf})
            endif()
        elseif(line MATCHES "^\\+\\+\\+ [^/]+/([^\t]+)")
            set(target "${CMAKE_MATCH_1}")
            if(NOT EXISTS "${root}/${target}")
                message(FATAL_ERROR "${patch_file}: no file ${target} to patch")
            endif()
            # CMake reads a file's CR LF as LF; the hex of its start tells.
            file(READ "${root}/${target}" start LIMIT 4096 HEX)
            if(start MATCHES "^(..)*0d0a")
                set(crlf TRUE)
            else()
                set(crlf FALSE)
            endif()
            file(READ "${root}/${target}" content)
            string(REPLACE "\r" "" content "${content}")
        elseif(line MATCHES "^@@ -[0-9]+(,([0-9]+))? \\+[0-9]+(,([0-9]+))? @@")
            if(target STREQUAL "")
                message(FATAL_ERROR "${patch_file}: a hunk before any file")
            endif()
            set(old_left 1)
            set(new_left 1)
            if(NOT CMAKE_MATCH_2 STREQUAL "")
                set(old_left ${CMAKE_MATCH_2})
            endif()
            if(NOT CMAKE_MATCH_4 STREQUAL "")
                set(new_left ${CMAKE_MATCH_4})
            endif()
            set(old "")
            set(new "")
        endif()
    endwhile()

    if(hunks EQUAL 0)
        message(FATAL_ERROR "${patch_file}: no hunk")
    endif()
endfunction()

function(_velkor_write_patched path content crlf)
    if(crlf)
        string(REPLACE "\n" "\r\n" content "${content}")
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

# Sets `out` to the files of the modules named after `root` under it, as
# paths relative to it, in order.
function(_velkor_module_files out root)
    set(files "")
    foreach(module IN LISTS ARGN)
        file(GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/${module}/*")
        list(APPEND files ${module_files})
    endforeach()
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Makes `copy_root` hold `modules` from `source_root` with every patch in
# `patch_dir` applied in name order, writing only the files whose patched
# content differs from what the copy holds (each written file gets the time
# of writing, so that what was compiled from it is compiled again) and
# removing those that no longer come from the source. The stamp file names
# the sources' and patches' contents: while it holds, nothing is looked at
# again. So a patch removed or narrowed, or a new package revision of the
# same version, rewrites exactly the files it changes, and an unchanged copy
# is left as it is. Usable in script mode (cmake -P), for its test.
function(velkor_make_patched_copy source_root copy_root stamp_file patch_dir)
    set(modules ${ARGN})

    file(GLOB patches "${patch_dir}/*.patch")
    list(SORT patches)

    file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" stamp)
    string(APPEND stamp " ${source_root} ${modules}\n")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        get_filename_component(name "${patch}" NAME)
        string(APPEND stamp "${hash} patch ${name}\n")
    endforeach()
    _velkor_module_files(sources "${source_root}" ${modules})
    foreach(source IN LISTS sources)
        file(SHA256 "${source_root}/${source}" hash)
        string(APPEND stamp "${hash} ${source}\n")
    endforeach()

    set(old_stamp "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" old_stamp)
    endif()
    if(old_stamp STREQUAL stamp AND IS_DIRECTORY "${copy_root}")
        return()
    endif()

    message(STATUS "Bringing the framework's patched copy up to date with its sources and patches/juce")
    file(REMOVE "${stamp_file}")

    # The copy as it should be is made beside it, then each file that differs
    # is moved over.
    set(staging "${copy_root}.new")
    file(REMOVE_RECURSE "${staging}")
    foreach(module IN LISTS modules)
        # Writable by whoever builds, whatever the packaged files' modes.
        file(COPY "${source_root}/${module}" DESTINATION "${staging}" NO_SOURCE_PERMISSIONS)
    endforeach()
    foreach(patch IN LISTS patches)
        velkor_apply_patch("${patch}" "${staging}")
    endforeach()

    _velkor_module_files(kept "${staging}" ${modules})

    foreach(path IN LISTS kept)
        set("kept:${path}" TRUE)
        set(target "${copy_root}/${path}")
        if(EXISTS "${target}")
            file(SHA256 "${staging}/${path}" wanted)
            file(SHA256 "${target}" held)
            if(wanted STREQUAL held)
                continue()
            endif()
        endif()
        get_filename_component(folder "${target}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(RENAME "${staging}/${path}" "${target}")
        # A file put back as the package has it carries the package's old
        # time, older than what was compiled from the patched one.
        file(TOUCH "${target}")
    endforeach()

    if(IS_DIRECTORY "${copy_root}")
        file(GLOB_RECURSE held_files LIST_DIRECTORIES false RELATIVE "${copy_root}" "${copy_root}/*")
        foreach(path IN LISTS held_files)
            if(NOT DEFINED "kept:${path}")
                file(REMOVE "${copy_root}/${path}")
            endif()
        endforeach()
    endif()

    file(REMOVE_RECURSE "${staging}")
    file(WRITE "${stamp_file}" "${stamp}")
endfunction()

# Keeps the build folder's copy of `modules` patched with every patch in
# `patch_dir` (velkor_make_patched_copy) and points the modules' targets
# there, headers included.
function(velkor_use_patched_juce_modules patch_dir)
    set(modules ${ARGN})
    set(source_root "${JUCE_MODULES_DIR}")
    set(copy_root "${CMAKE_BINARY_DIR}/juce-patched/modules")

    # Configured again when a patch comes or goes or changes, and when the
    # package's files do.
    file(GLOB patches CONFIGURE_DEPENDS "${patch_dir}/*.patch")
    set(sources "")
    foreach(module IN LISTS modules)
        file(GLOB_RECURSE module_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false "${source_root}/${module}/*")
        list(APPEND sources ${module_sources})
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${patches} ${sources} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")

    velkor_make_patched_copy("${source_root}" "${copy_root}" "${CMAKE_BINARY_DIR}/juce-patched/stamp"
                             "${patch_dir}" ${modules})

    foreach(module IN LISTS modules)
        foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_SOURCES
                         INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
            get_target_property(value ${module} ${property})
            if(value)
                string(REPLACE "${source_root}" "${copy_root}" value "${value}")
                set_target_properties(${module} PROPERTIES ${property} "${value}")
            endif()
        endforeach()
    endforeach()
endfunction()
