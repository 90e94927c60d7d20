# The browser build's output: cannonhold.js, .wasm and .data in <build>/site (tools/web.sh adds the page).
set(web_dir ${PROJECT_SOURCE_DIR}/src/app/web)
set(site ${CMAKE_BINARY_DIR}/site)
set(stage ${CMAKE_BINARY_DIR}/web-assets)

# The assets as the game reads them, but the fonts keep only the glyphs the game draws (its atlas takes
# U+0020-007E and U+00A0-00FF): a third of the download otherwise. The metrics of those glyphs are unchanged.
find_program(CANNONHOLD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
file(GLOB asset_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.json)
set(stage_outputs "")
foreach(f ${asset_files})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${stage}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${f} ${stage}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND stage_outputs ${stage}/${name})
endforeach()
add_custom_command(OUTPUT ${stage}/fonts/LICENSE-DejaVu.txt
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-DejaVu.txt
                           ${stage}/fonts/LICENSE-DejaVu.txt
                   DEPENDS ${PROJECT_SOURCE_DIR}/assets/fonts/LICENSE-DejaVu.txt VERBATIM)
list(APPEND stage_outputs ${stage}/fonts/LICENSE-DejaVu.txt)
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
  add_custom_command(
    OUTPUT ${stage}/fonts/${font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/fonts
    COMMAND ${CANNONHOLD_SYSTEM_PYTHON} -m fontTools.subset ${PROJECT_SOURCE_DIR}/assets/fonts/${font}
            --unicodes=U+0020-007E,U+00A0-00FF --layout-features= --no-hinting --notdef-outline
            --name-IDs=* --output-file=${stage}/fonts/${font}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/fonts/${font} COMMENT "Subsetting ${font}" VERBATIM)
  list(APPEND stage_outputs ${stage}/fonts/${font})
endforeach()
add_custom_target(cannonhold_web_assets DEPENDS ${stage_outputs})
add_dependencies(cannonhold cannonhold_web_assets)

set_target_properties(cannonhold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site} SUFFIX ".js"
                      LINK_DEPENDS "${web_dir}/pre.js;${web_dir}/library_funcs.txt;${stage_outputs}")
target_link_options(cannonhold PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # The run's end reaches the page (Module.onExit) with the report printed.
  -sEXIT_RUNTIME=1
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS"
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  # SDL's audio needs these JS helpers; the list is read from a file because a shell would eat the '$'.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_dir}/library_funcs.txt"
  -lidbfs.js
  "SHELL:--pre-js ${web_dir}/pre.js"
  "SHELL:--preload-file ${stage}@/assets")
