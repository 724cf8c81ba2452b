# The decoders of the kinds after the classic three, a file each:
# src/scan/decode_NAME.cc, with its tests in src/scan/decode_NAME_test.cc.
# A new kind's decoder is a name here; the program, its tests and the fuzz
# target of the headers all take the list from this file.
set(piclog_decoders png jpeg webp heif tiff bmp ico psd jxl qoi pnm tga ilbm)

# The files of the decoders, each path under the folder top.
function(piclog_decoder_files top kind out)
  set(files)
  foreach(name ${piclog_decoders})
    list(APPEND files ${top}/src/scan/decode_${name}${kind})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
