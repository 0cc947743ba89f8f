# The framework's patched copy follows its patches and its sources: run with
# cmake -DSCRATCH=<folder> -P. A scratch module folder and patch folder stand
# for the package and patches/juce; after each change, exactly the files
# whose patched content changed are rewritten, and with no change nothing is.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/PatchedJuce.cmake")

if(NOT SCRATCH)
    message(FATAL_ERROR "SCRATCH (a folder this test may fill) is not set")
endif()

set(source "${SCRATCH}/package")
set(patches "${SCRATCH}/patches")
set(copy "${SCRATCH}/copy/modules")
set(stamp "${SCRATCH}/copy/stamp")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${source}/mod_a/text" "${source}/mod_b" "${patches}")

# CR LF line ends, as the framework's files have.
function(write_crlf path)
    string(REPLACE "\n" "\r\n" text "${ARGN}")
    file(WRITE "${path}" "${text}")
endfunction()

write_crlf("${source}/mod_a/text/one.h" "int one()\n{\n    return 1;\n}\n")
write_crlf("${source}/mod_a/two.cpp" "int two()\n{\n    return 2;\n}\n\nint twice (int x)\n{\n    return 2 * x;\n}\n")
file(WRITE "${source}/mod_b/three.h" "int three();\n")
file(WRITE "${source}/mod_c.h" "not among the modules\n")

file(WRITE "${patches}/0001-one.patch" "Why: one is two.

--- a/mod_a/text/one.h
+++ b/mod_a/text/one.h
@@ -1,4 +1,4 @@
 int one()
 {
-    return 1;
+    return 2;
 }
")
file(WRITE "${patches}/0002-two.patch" "Why: two is three, twice is thrice.

--- a/mod_a/two.cpp
+++ b/mod_a/two.cpp
@@ -1,4 +1,4 @@
 int two()
 {
-    return 2;
+    return 3;
 }
@@ -6,4 +6,4 @@
 int twice (int x)
 {
-    return 2 * x;
+    return 3 * x;
 }
")

set(all mod_a/text/one.h mod_a/two.cpp mod_b/three.h)
set(old_time 946684800)   # 2000-01-01, older than anything written here

# Makes the copy as the build does, after every file of it and of the
# package was given an old time (the package's files are old); `rewritten` is
# set to the files given a new time.
function(update_copy)
    file(GLOB_RECURSE held LIST_DIRECTORIES false "${copy}/*" "${source}/*")
    execute_process(COMMAND touch -d @${old_time} ${held} COMMAND_ERROR_IS_FATAL ANY)
    velkor_make_patched_copy("${source}" "${copy}" "${stamp}" "${patches}" mod_a mod_b)
    set(found "")
    file(GLOB_RECURSE held LIST_DIRECTORIES false RELATIVE "${copy}" "${copy}/*")
    foreach(path IN LISTS held)
        file(TIMESTAMP "${copy}/${path}" time "%s" UTC)
        if(NOT time EQUAL old_time)
            list(APPEND found "${path}")
        endif()
    endforeach()
    list(SORT found)
    set(rewritten "${found}" PARENT_SCOPE)
endfunction()

function(expect what got wanted)
    if(NOT "${got}" STREQUAL "${wanted}")
        message(SEND_ERROR "${what}: got [${got}], wanted [${wanted}]")
    endif()
endfunction()

# The exact bytes of a file, CR LF included.
function(expect_content path wanted)
    string(REPLACE "\n" "\r\n" wanted "${wanted}")
    file(READ "${copy}/${path}" got HEX)
    string(HEX "${wanted}" wanted)
    expect("content of ${path}" "${got}" "${wanted}")
endfunction()

function(expect_held)
    file(GLOB_RECURSE held LIST_DIRECTORIES false RELATIVE "${copy}" "${copy}/*")
    list(SORT held)
    set(wanted ${ARGN})
    list(SORT wanted)
    expect("files of the copy" "${held}" "${wanted}")
endfunction()

update_copy()
expect("first copy writes" "${rewritten}" "mod_a/text/one.h;mod_a/two.cpp;mod_b/three.h")
expect_held(${all})
expect_content(mod_a/text/one.h "int one()\n{\n    return 2;\n}\n")
expect_content(mod_a/two.cpp "int two()\n{\n    return 3;\n}\n\nint twice (int x)\n{\n    return 3 * x;\n}\n")
file(READ "${copy}/mod_b/three.h" three)
expect("content of mod_b/three.h" "${three}" "int three();\n")

update_copy()
expect("nothing changed: rewritten" "${rewritten}" "")

# The stamp lost (a copy made before stamps held the sources): everything is
# compared, nothing written.
file(REMOVE "${stamp}")
update_copy()
expect("stamp lost: rewritten" "${rewritten}" "")

# A patch narrowed: its file alone, as the narrower patch makes it.
file(WRITE "${patches}/0002-two.patch" "Why: twice is thrice.

--- a/mod_a/two.cpp
+++ b/mod_a/two.cpp
@@ -6,4 +6,4 @@
 int twice (int x)
 {
-    return 2 * x;
+    return 3 * x;
 }
")
update_copy()
expect("patch narrowed: rewritten" "${rewritten}" "mod_a/two.cpp")
expect_content(mod_a/two.cpp "int two()\n{\n    return 2;\n}\n\nint twice (int x)\n{\n    return 3 * x;\n}\n")

# A patch removed: its file as the package has it, with a new time.
file(REMOVE "${patches}/0001-one.patch")
update_copy()
expect("patch removed: rewritten" "${rewritten}" "mod_a/text/one.h")
expect_content(mod_a/text/one.h "int one()\n{\n    return 1;\n}\n")

# A new package revision: a line changed, a file added, a file gone.
write_crlf("${source}/mod_a/text/one.h" "int one()\n{\n    return 1; // revised\n}\n")
file(WRITE "${source}/mod_b/four.h" "int four();\n")
file(REMOVE "${source}/mod_b/three.h")
update_copy()
expect("package revised: rewritten" "${rewritten}" "mod_a/text/one.h;mod_b/four.h")
expect_held(mod_a/text/one.h mod_a/two.cpp mod_b/four.h)
expect_content(mod_a/text/one.h "int one()\n{\n    return 1; // revised\n}\n")

update_copy()
expect("nothing changed again: rewritten" "${rewritten}" "")

# A patch back: its file alone again.
file(WRITE "${patches}/0001-one.patch" "Why: one is two.

--- a/mod_a/text/one.h
+++ b/mod_a/text/one.h
@@ -1,4 +1,4 @@
 int one()
 {
-    return 1; // revised
+    return 2;
 }
")
update_copy()
expect("patch back: rewritten" "${rewritten}" "mod_a/text/one.h")
expect_content(mod_a/text/one.h "int one()\n{\n    return 2;\n}\n")

file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "The patched copy follows its patches and sources")
