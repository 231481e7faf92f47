# The two commands of the README, and a few more for developers.
#   make run    install what is missing, build, make the game data when missing, start glquarn
#   make test   the same build with AddressSanitizer and UndefinedBehaviorSanitizer, every test
#   make bench  the benchmarks, on an optimised build
#   make fuzz   the fuzz targets for a short time (clang)

JOBS  ?= $(shell nproc)
CMAKE ?= cmake
GEN   := -G Ninja

RUN_DIR   := build/release
TEST_DIR  := build/asan
BENCH_DIR := build/bench
FUZZ_DIR  := build/fuzz
GAME_DIR  := build/game

.PHONY: run data test bench fuzz deps build clean

deps:
	@bash scripts/install-packages.sh

build: deps
	$(CMAKE) -S . -B $(RUN_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_TESTS=OFF
	$(CMAKE) --build $(RUN_DIR) -j $(JOBS)

# The project's own legacy data container, written by the generator of
# tools/legacydata into the program's working folder when it is not there,
# and the title sequence's demos 1 to 3: a race on tracks 1 to 3 of it,
# recorded by tools/demomaker in a scratch folder (the recording run's
# settings files stay out of the game folder).
DEMO_TICS ?= 1750
DEMO_TMP  := $(GAME_DIR)/demomaker.tmp
data: build
	mkdir -p $(GAME_DIR)
	@if [ ! -f $(GAME_DIR)/QUARNB.VOZ ]; then \
	  echo "making $(GAME_DIR)/QUARNB.VOZ"; \
	  $(RUN_DIR)/bin/legacydata container $(GAME_DIR)/QUARNB.VOZ.new && mv $(GAME_DIR)/QUARNB.VOZ.new $(GAME_DIR)/QUARNB.VOZ; \
	fi
	cp $(RUN_DIR)/bin/Quarn.pk3 $(GAME_DIR)/Quarn.pk3
	@for n in 1 2 3; do \
	  if [ ! -f $(GAME_DIR)/demo$$n.lmp ]; then \
	    echo "making $(GAME_DIR)/demo$$n.lmp"; \
	    rm -rf $(DEMO_TMP) && mkdir -p $(DEMO_TMP) && \
	    cp $(GAME_DIR)/QUARNB.VOZ $(GAME_DIR)/Quarn.pk3 $(DEMO_TMP)/ && \
	    ( cd $(DEMO_TMP) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	      $(abspath $(RUN_DIR))/bin/demomaker $$n $(DEMO_TICS) demo$$n.lmp > demomaker.out 2>&1 ) && \
	    mv $(DEMO_TMP)/demo$$n.lmp $(GAME_DIR)/demo$$n.lmp || \
	    { tail -n 20 $(DEMO_TMP)/demomaker.out; echo "demomaker: demo$$n.lmp not made"; exit 1; }; \
	  fi; \
	done; rm -rf $(DEMO_TMP)

run: data
	cd $(GAME_DIR) && ../../$(RUN_DIR)/bin/glquarn $(ARGS)

test: deps
	$(CMAKE) -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON
	$(CMAKE) --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	$(CMAKE) -S . -B $(BENCH_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCH=ON
	$(CMAKE) --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bin/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

# Each target runs for FUZZ_SECONDS (60) from its seeds and its corpus; the
# first finding stops the run, names the target and keeps the input in
# build/fuzz/findings/<target>/. The targets change into a private folder, so
# every path handed to them is absolute.
FUZZ_SECONDS ?= 60
FUZZ_ABS := $(abspath $(FUZZ_DIR))

fuzz: deps
	@command -v clang++ >/dev/null 2>&1 || apt-get install -y -q --no-install-recommends clang
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_TESTS=OFF -DQUARN_FUZZ=ON
	$(CMAKE) --build $(FUZZ_DIR) -j $(JOBS)
	@for f in $(FUZZ_ABS)/bin/fuzz_*; do [ -x "$$f" ] || continue; n=$$(basename $$f); \
	  mkdir -p $(FUZZ_ABS)/corpus/$$n $(FUZZ_ABS)/findings/$$n; echo "== $$n"; \
	  if ! "$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	      -artifact_prefix=$(FUZZ_ABS)/findings/$$n/ $(FUZZ_ABS)/corpus/$$n \
	      $$(ls -d $(CURDIR)/fuzz/*/seeds/$$n 2>/dev/null); then \
	    echo "fuzz: $$n found a fault; its input is kept in $(FUZZ_DIR)/findings/$$n/"; \
	    ls $(FUZZ_ABS)/findings/$$n/; exit 1; \
	  fi; \
	done

clean:
	rm -rf build
