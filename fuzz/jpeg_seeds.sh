# Seeds made like the test pictures.
"$FUZZ_BUILD_DIR/fuzz/make_seeds" jpeg "$1"
