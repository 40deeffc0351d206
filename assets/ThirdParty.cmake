# Licence notices of what the installation relies on: the project's own
# notices from assets/licenses/, and the Debian copyright file of each
# library, interpreter, package and font found on the build machine, copied
# into ThirdParty/licenses/. The About window lists the same components with
# the versions found here (generated/ShippedComponents.inc).

set(_licence_folder ${SKYVANE_STAGE_DIR}/ThirdParty/licenses)
file(MAKE_DIRECTORY ${_licence_folder})

file(GLOB _own_notices CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/licenses/*.txt)
foreach(notice IN LISTS _own_notices)
  get_filename_component(name ${notice} NAME)
  configure_file(${notice} ${_licence_folder}/${name} COPYONLY)
endforeach()
install(FILES ${_own_notices} DESTINATION ThirdParty/licenses)

# name | licence (French) | licence (English) | notice file name | Debian packages to try (comma-separated)
set(_components
  "librtlsdr|GPL-2.0-or-later|GPL-2.0-or-later|librtlsdr|librtlsdr0,librtlsdr2"
  "libusb|LGPL-2.1-or-later|LGPL-2.1-or-later|libusb|libusb-1.0-0"
  "OpenCV|Apache-2.0|Apache-2.0|OpenCV|libopencv-core406,libopencv-core4.5d,libopencv-core410"
  "SDL2|Zlib|Zlib|SDL2|libsdl2-2.0-0"
  "Cairo|LGPL-2.1 ou MPL-1.1|LGPL-2.1 or MPL-1.1|Cairo|libcairo2"
  "Pango|LGPL-2.0-or-later|LGPL-2.0-or-later|Pango|libpango-1.0-0"
  "GLib|LGPL-2.1-or-later|LGPL-2.1-or-later|GLib|libglib2.0-0,libglib2.0-0t64"
  "HarfBuzz|MIT (ancienne forme)|Old MIT|HarfBuzz|libharfbuzz0b"
  "FreeType|FTL ou GPL-2.0|FTL or GPL-2.0|FreeType|libfreetype6"
  "Fontconfig|MIT et notices associées|MIT and associated notices|Fontconfig|libfontconfig1"
  "libpng|libpng-2.0|libpng-2.0|libpng|libpng16-16,libpng16-16t64"
  "libjpeg-turbo|IJG et BSD-3-Clause|IJG and BSD-3-Clause|libjpeg-turbo|libjpeg62-turbo"
  "zlib|Zlib|Zlib|zlib|zlib1g"
  "PCRE2|BSD-3-Clause|BSD-3-Clause|PCRE2|libpcre2-8-0"
  "JSON for Modern C++|MIT|MIT|nlohmann-json|nlohmann-json3-dev"
  "CPython|PSF et notices associées|PSF and associated notices|CPython|python3.11,python3.12,python3.13"
  "NumPy|BSD et dépendances incluses|BSD and bundled dependencies|NumPy|python3-numpy"
  "python-sgp4|MIT|MIT|python-sgp4|python3-sgp4"
  "pyserial|BSD-3-Clause|BSD-3-Clause|pyserial|python3-serial"
  "Pillow|MIT-CMU|MIT-CMU|Pillow|python3-pil"
  "tzdata — IANA|Domaine public et notices|Public domain and notices|IANA-tzdata|tzdata"
  "Noto Sans|OFL-1.1|OFL-1.1|Noto-fonts|fonts-noto-core"
  "DejaVu Sans Mono|Licence des polices Bitstream Vera|Bitstream Vera font licence|DejaVu-fonts|fonts-dejavu-core"
  "Material Icons|Apache-2.0|Apache-2.0|Material-Icons|fonts-material-design-icons-iconfont"
)

find_program(_dpkg_query dpkg-query)
set(_rows "")
foreach(entry IN LISTS _components)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 french)
  list(GET fields 2 english)
  list(GET fields 3 file)
  list(GET fields 4 packages)
  string(REPLACE "," ";" packages "${packages}")
  foreach(package IN LISTS packages)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT _dpkg_query OR NOT EXISTS ${copyright})
      continue()
    endif()
    execute_process(COMMAND ${_dpkg_query} -W -f=\${Version} ${package}
      OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR version STREQUAL "")
      continue()
    endif()
    # "1:2.1.5-2" -> "2.1.5", "4.6.0+dfsg-12" -> "4.6.0"
    string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
    string(REGEX REPLACE "[-+~].*$" "" version "${version}")
    set(notice ${file}-copyright.txt)
    # Debian's copyright format writes an empty line of a licence text as
    # " ."; the notice shows it as the empty line it stands for.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright})
    file(READ ${copyright} text)
    foreach(pass RANGE 1)
      string(REGEX REPLACE "\n[ \t]*\\.[ \t]*\n" "\n\n" text "${text}")
    endforeach()
    file(WRITE ${_licence_folder}/${notice} "${text}")
    install(FILES ${_licence_folder}/${notice} DESTINATION ThirdParty/licenses)
    string(APPEND _rows "{\"${name} ${version}\", \"${french}\", \"${english}\", \"ThirdParty/licenses/${notice}\"},\n")
    break()
  endforeach()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ShippedComponents.inc CONTENT "${_rows}")
