# Checks that every #include keeps the layers' direction: app -> ui ->
# scheduling <- platform, app -> platform, and inside ui forms -> components
# -> desktop; the scheduling layer includes no
# Qt header; an operating system's folder is included from itself and from
# its tests only. Run as a test: cmake -DSOURCE_DIR=<repository> -P check-layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The folders a file in each place may include from; "config" is the
# generated zhasnik_config.h. The seam's headers are all of platform/ that
# the rest of the program sees.
set(seam platform/system.h platform/channel.h platform/desktop.h)
set(allowed_scheduling scheduling)
set(allowed_platform scheduling ${seam})
set(allowed_platform_linux scheduling ${seam} platform/linux)
set(allowed_platform_windows scheduling ${seam} platform/windows)
# Every ui file lives in one of its three groups: one straight in ui/ may
# include nothing of the project's.
set(allowed_ui "")
set(allowed_ui_forms scheduling ui config)
set(allowed_ui_components scheduling ui/components ui/desktop config)
set(allowed_ui_desktop scheduling ui/desktop config)
set(allowed_app scheduling ui app ${seam} config)
set(allowed_tests_scheduling scheduling tests/common tests/scheduling)
set(allowed_tests_platform scheduling ${seam} platform/linux tests/common tests/platform)
set(allowed_tests_windows scheduling ${seam} platform/windows ui app tests/common tests/ui)
set(allowed_tests_app scheduling ui app ${seam} tests/common)
set(allowed_tests_ui scheduling ui app ${seam} config tests/common tests/ui)
# The benches measure an adapter on its own too, as its tests do.
set(allowed_bench scheduling ui app ${seam} platform/linux bench)
set(allowed_fuzz scheduling)

set(faults "")
foreach(place scheduling platform platform/linux platform/windows ui ui/forms ui/components
              ui/desktop app tests/scheduling
              tests/platform tests/windows tests/app tests/ui bench fuzz)
  string(REPLACE "/" "_" key "${place}")
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${place}/*.h ${SOURCE_DIR}/${place}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(raw "${CMAKE_MATCH_1}")
        set(included "${raw}")
        if(included STREQUAL "zhasnik_config.h")
          set(included "config/zhasnik_config.h")
        endif()
        set(ok FALSE)
        foreach(root IN LISTS allowed_${key})
          if(included STREQUAL root OR included MATCHES "^${root}/")
            set(ok TRUE)
          endif()
        endforeach()
        if(NOT ok)
          list(APPEND faults "${file}: #include \"${raw}\"")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<Q" AND place STREQUAL "scheduling")
        list(APPEND faults "${file}: a Qt header in the Qt-free scheduling layer: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
