//! Builds the C++ core with CMake and links its static libraries into the proc-macro crate.
//!
//! The CMake build lives in `$OUT_DIR/cmake`: a Release build of the target `kest_derive_core`
//! and the libraries it depends on, without the unit tests. CMake takes the C++ compiler and its
//! flags from the `CXX` and `CXXFLAGS` variables of the environment on the first configure only;
//! when either changes, the build directory is configured afresh.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

// Directories and files whose change means the core must be rebuilt.
const WATCHED: &[&str] = &[
    "CMakeLists.txt",
    "proc_macro",
    "syntax",
    "kest_derive/src",
    "kest_macro_utils",
];

// What CMake reads from the environment on its first configure only.
const COMPILER_VARIABLES: &[&str] = &["CXX", "CXXFLAGS"];

// Static libraries in link order: each one before those it uses.
const LIBRARIES: &[&str] = &[
    "kest_derive_core",
    "kest_macro_utils",
    "kest_syntax",
    "kest_proc_macro",
];

fn main() {
    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest_dir
        .parent()
        .expect("kest_derive lives in the repository root")
        .to_path_buf();
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let build_dir = out_dir.join("cmake");

    println!("cargo:rerun-if-changed=build.rs");
    for variable in COMPILER_VARIABLES {
        println!("cargo:rerun-if-env-changed={variable}");
    }
    for watched in WATCHED {
        let path = root.join(watched);
        // A path that does not exist would make cargo rerun this script on every build.
        if path.exists() {
            println!("cargo:rerun-if-changed={}", path.display());
        }
    }

    reset_on_compiler_change(&build_dir);

    let mut configure = Command::new("cmake");
    configure
        .arg("-S")
        .arg(&root)
        .arg("-B")
        .arg(&build_dir)
        .arg("-DCMAKE_BUILD_TYPE=Release")
        .arg("-DKEST_TESTS=OFF")
        .arg("-DKEST_BENCHMARKS=OFF");
    if !build_dir.join("CMakeCache.txt").exists() && have_ninja() {
        configure.arg("-G").arg("Ninja");
    }
    run(&mut configure, "configure the C++ core");

    let mut build = Command::new("cmake");
    build
        .arg("--build")
        .arg(&build_dir)
        .arg("--target")
        .arg(LIBRARIES[0]);
    if let Ok(jobs) = env::var("NUM_JOBS") {
        build.arg("--parallel").arg(jobs);
    }
    run(&mut build, "build the C++ core");

    println!("cargo:rustc-link-search=native={}", build_dir.display());
    for library in LIBRARIES {
        println!("cargo:rustc-link-lib=static={library}");
    }
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

// Removes the CMake build directory when `CXX` or `CXXFLAGS` differ from the values it was
// configured with, since CMake keeps those of its first configure.
fn reset_on_compiler_change(build_dir: &Path) {
    let stamp = build_dir.join("kest-compiler");
    let current: String = COMPILER_VARIABLES
        .iter()
        .map(|variable| format!("{variable}={}\n", env::var(variable).unwrap_or_default()))
        .collect();
    if build_dir.exists() {
        match fs::read_to_string(&stamp) {
            Ok(previous) if previous == current => return,
            _ => {
                fs::remove_dir_all(build_dir).expect("remove the stale CMake build directory");
            }
        }
    }
    fs::create_dir_all(build_dir).expect("create the CMake build directory");
    fs::write(&stamp, current).expect("record the C++ compiler");
}

fn have_ninja() -> bool {
    Command::new("ninja")
        .arg("--version")
        .output()
        .map(|o| o.status.success())
        .unwrap_or(false)
}

fn run(command: &mut Command, what: &str) {
    // Lines on the script's stdout are read by cargo as directives: CMake talks on stderr.
    let status = command
        .stdout(std::io::stderr())
        .status()
        .unwrap_or_else(|e| {
            panic!("cannot {what}: running {command:?} failed: {e} (is CMake installed?)")
        });
    if !status.success() {
        panic!("cannot {what}: {command:?} exited with {status}");
    }
}
