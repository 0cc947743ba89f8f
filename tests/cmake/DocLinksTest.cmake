# Every relative link in README.md and docs/*.md points at a file that exists
# and, where it names a #heading of a Markdown file, at a heading of that file
# (anchors made as GitHub makes them). Links inside code are not links.
#
#   cmake -DROOT=<repository> -P DocLinksTest.cmake      checks the pages
#   cmake -DSCRATCH=<folder> -P DocLinksTest.cmake       checks the checker on
#                                                        pages with known faults
cmake_minimum_required(VERSION 3.22)

# The text of a Markdown file outside its fenced code blocks, starting with a
# line end so that every line starts after one.
function(doc_prose path out)
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "\n${text}")
    # A fence may be indented (inside a list item); ~~~ fences are not used.
    string(REGEX REPLACE "\n[ \t]*```" "\n```" text "${text}")
    set(prose "")

    while(TRUE)
        string(FIND "${text}" "\n```" open)

        if(open EQUAL -1)
            break()
        endif()

        string(SUBSTRING "${text}" 0 ${open} before)
        string(APPEND prose "${before}\n")
        math(EXPR after "${open} + 4")
        string(SUBSTRING "${text}" ${after} -1 text)
        string(FIND "${text}" "\n```" close)

        if(close EQUAL -1)
            set(text "")
            break()
        endif()

        # Past the closing fence's line.
        math(EXPR after "${close} + 4")
        string(SUBSTRING "${text}" ${after} -1 text)
        string(FIND "${text}" "\n" end)

        if(end EQUAL -1)
            set(text "")
        else()
            string(SUBSTRING "${text}" ${end} -1 text)
        endif()
    endwhile()

    string(APPEND prose "${text}")
    set(${out} "${prose}" PARENT_SCOPE)
endfunction()

# GitHub's anchor for a heading: code marks and ASCII punctuation other than
# '-' and '_' dropped, lower case, each blank made a '-'; the second of two
# equal anchors gets "-1", the third "-2", and so on.
function(doc_anchors path out)
    doc_prose("${path}" text)
    set(anchors "")

    while(TRUE)
        string(REGEX MATCH "\n#+[ \t]+([^\n]*)" heading "${text}")

        if(heading STREQUAL "")
            break()
        endif()

        set(title "${CMAKE_MATCH_1}")
        string(FIND "${text}" "${heading}" at)
        string(LENGTH "${heading}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${text}" ${at} -1 text)

        string(REGEX REPLACE "[ \t]+#+[ \t]*$" "" title "${title}")
        string(STRIP "${title}" title)
        string(TOLOWER "${title}" slug)
        string(REGEX REPLACE "[][!\"#$%&'()*+,./:;<=>?@\\^`{|}~\\\\]" "" slug "${slug}")
        string(REPLACE " " "-" slug "${slug}")

        set(anchor "${slug}")
        set(n 0)

        while(anchor IN_LIST anchors)
            math(EXPR n "${n} + 1")
            set(anchor "${slug}-${n}")
        endwhile()

        list(APPEND anchors "${anchor}")
    endwhile()

    set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

# Appends to `problems` one "file: target" line per link of `path` that
# points nowhere.
function(doc_check_links path root problems)
    doc_prose("${path}" text)
    # Code spans hold no links.
    string(REGEX REPLACE "`[^`]*`" "" text "${text}")
    get_filename_component(folder "${path}" DIRECTORY)
    file(RELATIVE_PATH shown "${root}" "${path}")
    set(found "${${problems}}")

    while(TRUE)
        string(REGEX MATCH "\\[[^]]*\\]\\(([^)]*)\\)" link "${text}")

        if(link STREQUAL "")
            break()
        endif()

        set(target "${CMAKE_MATCH_1}")
        string(FIND "${text}" "${link}" at)
        string(LENGTH "${link}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${text}" ${at} -1 text)

        # A title after the target, and angle brackets around it, are not part of it.
        string(STRIP "${target}" target)
        string(REGEX REPLACE "[ \t\n].*$" "" target "${target}")
        string(REGEX REPLACE "^<(.*)>$" "\\1" target "${target}")

        # Web addresses and mail are not checked here.
        if(target MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:")
            continue()
        endif()

        set(anchor "")
        set(file_part "${target}")
        string(FIND "${target}" "#" hash)

        if(NOT hash EQUAL -1)
            string(SUBSTRING "${target}" 0 ${hash} file_part)
            math(EXPR hash "${hash} + 1")
            string(SUBSTRING "${target}" ${hash} -1 anchor)
        endif()

        string(REPLACE "%20" " " file_part "${file_part}")

        if(file_part STREQUAL "")
            set(destination "${path}")
        elseif(file_part MATCHES "^/")
            set(destination "${root}${file_part}")
        else()
            get_filename_component(destination "${folder}/${file_part}" ABSOLUTE)
        endif()

        if(NOT EXISTS "${destination}")
            string(REPLACE ";" "," target "${target}")
            list(APPEND found "${shown}: ${target}")
            continue()
        endif()

        if(NOT anchor STREQUAL "" AND destination MATCHES "\\.md$" AND NOT IS_DIRECTORY "${destination}")
            doc_anchors("${destination}" anchors)

            if(NOT anchor IN_LIST anchors)
                string(REPLACE ";" "," target "${target}")
                list(APPEND found "${shown}: ${target}")
            endif()
        endif()
    endwhile()

    set(${problems} "${found}" PARENT_SCOPE)
endfunction()

function(doc_check_pages root problems)
    file(GLOB pages "${root}/docs/*.md")
    set(found "")

    foreach(page "${root}/README.md" ${pages})
        doc_check_links("${page}" "${root}" found)
    endforeach()

    set(${problems} "${found}" PARENT_SCOPE)
endfunction()

if(SCRATCH)
    # Pages with a fault of each kind beside links of each kind that hold.
    file(REMOVE_RECURSE "${SCRATCH}")
    file(MAKE_DIRECTORY "${SCRATCH}/docs/sub")
    file(WRITE "${SCRATCH}/README.md" "# Intro

See [a page](docs/a.md), [its heading](docs/a.md#a-heading-with-code-and-punctuation-1),
[the second of two](docs/a.md#twice-1), [this page](#intro), [a folder](docs/sub/),
[with a title](docs/a.md \"A title\"), <https://example.com/>, [web](https://example.com/x#y),
[mail](mailto:someone@example.com), `[code](nowhere.md)`, [`code` in text](docs/a.md#twice)
and [a text on
two lines](docs/a.md#twice).

  ```sh
  [in a fence](nowhere.md)
  ```

Faults: [no such page](docs/none.md), [no such heading](docs/a.md#nope),
[a heading only inside a fence](docs/a.md#not-a-heading), [no such heading
here](#outro), [a text on
two lines](docs/none2.md).
")
    file(WRITE "${SCRATCH}/docs/a.md" "# A heading with `code`, and punctuation (1)!

Back to the [README](../README.md#intro), [up](/README.md).

## Twice

## Twice

```
# Not a heading
```
")

    doc_check_pages("${SCRATCH}" problems)
    set(expected
        "README.md: docs/none.md"
        "README.md: docs/a.md#nope"
        "README.md: docs/a.md#not-a-heading"
        "README.md: #outro"
        "README.md: docs/none2.md")

    if(NOT problems STREQUAL expected)
        string(REPLACE ";" "\n  " problems "${problems}")
        string(REPLACE ";" "\n  " expected "${expected}")
        message(FATAL_ERROR "The link check found\n  ${problems}\nwhere it should find\n  ${expected}")
    endif()

    return()
endif()

if(NOT ROOT)
    message(FATAL_ERROR "ROOT (the repository) or SCRATCH (a folder this test may fill) must be set")
endif()

doc_check_pages("${ROOT}" problems)

if(problems)
    string(REPLACE ";" "\n  " problems "${problems}")
    message(FATAL_ERROR "Links that point at no file or heading:\n  ${problems}")
endif()
