/// A documented struct.
#[derive(Deref, DerefMut)]
pub(crate) struct Labelled<'a, T: Clone + ?Sized = u8, const N: usize = 3>
where
    T: 'a,
{
    #[deref]
    items: &'a [T; N],
    r#type: Option<Box<dyn Fn(&str) -> Vec<T> + Send>>,
}

enum E { A = 1 << 2, B(u8, (i32,)), C { x: f64 } }
union U { a: u32, b: f32 }
