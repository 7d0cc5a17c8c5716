# cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name -DVERSION=x.y.z
#       -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
# Writes CHANGELOG.md in the form of a Debian changelog. Each release in
# CHANGELOG.md is a heading "## VERSION - YYYY-MM-DD" followed by paragraphs
# and "- " list items; each of them becomes one "*" entry of the release, and
# anything before the first release heading is left out. A heading
# "## Unreleased" is the version being built (VERSION), dated the moment of
# the build (SOURCE_DATE_EPOCH's, when that is set), so that the package of a
# build between releases names what it holds.

file(READ ${INPUT} content)

# Day of the week, 0 for Sunday (Sakamoto's method).
function(day_of_week year month day result)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(${result} ${weekday} PARENT_SCOPE)
endfunction()

set(text "")
set(release "")
set(entry "")

macro(end_entry)
  if(NOT entry STREQUAL "")
    string(APPEND text "${entry}\n")
    set(entry "")
  endif()
endmacro()

macro(end_release)
  end_entry()
  if(NOT release STREQUAL "")
    string(APPEND text "\n -- ${MAINTAINER}  ${release_date}\n")
    set(release "")
  endif()
endmacro()

# Line by line by hand: a CMake list would take every ";" of the text for a
# separator.
string(APPEND content "\n")
while(NOT content STREQUAL "")
  string(FIND "${content}" "\n" end)
  string(SUBSTRING "${content}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${content}" ${next} -1 content)
  set(unreleased FALSE)
  if(line MATCHES "^## +Unreleased *$" AND DEFINED VERSION)
    string(TIMESTAMP today "%Y-%m-%d" UTC)
    set(line "## ${VERSION} - ${today}")
    set(unreleased TRUE)
  endif()
  if(line MATCHES "^## +([^ ]+) +- +([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) *$")
    end_release()
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    set(release ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    math(EXPR month_number "1${month} - 100")
    math(EXPR day_number "1${day} - 100")
    day_of_week(${year} ${month_number} ${day_number} weekday)
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    math(EXPR month_index "${month_number} - 1")
    list(GET months ${month_index} month_name)
    set(release_date "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")
    # Later than a release of the same day, as Debian wants the newest entry.
    if(unreleased)
      string(TIMESTAMP release_date "${weekday_name}, ${day} ${month_name} ${year} %H:%M:%S +0000" UTC)
    endif()
    string(APPEND text "${PACKAGE} (${release}) unstable; urgency=medium\n\n")
  elseif(line MATCHES "^#")
    end_release()
  elseif(release STREQUAL "")
    # Before the first release.
  elseif(line MATCHES "^ *$")
    end_entry()
  elseif(line MATCHES "^- +(.*)$")
    end_entry()
    set(entry "  * ${CMAKE_MATCH_1}")
  else()
    string(STRIP "${line}" line)
    if(entry STREQUAL "")
      set(entry "  * ${line}")
    else()
      string(APPEND entry "\n    ${line}")
    endif()
  endif()
endwhile()
end_release()

if(text STREQUAL "")
  message(FATAL_ERROR "${INPUT} holds no release heading of the form \"## VERSION - YYYY-MM-DD\"")
endif()
file(WRITE ${OUTPUT} "${text}")
